// The updater's parsers of outside input: the feed, signature files and public keys.
#include <cstdint>
#include <string_view>

#include "updater/feed.hpp"
#include "updater/minisign.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto feed = weft::updater::UpdateFeed::parse(text)) {
    (void)weft::updater::find_update(*feed, weft::SemVer{26, 6, 0, {}, {}});
  }
  auto signature = weft::updater::Signature::parse(text);
  auto key = weft::updater::PublicKey::from_file_text(text);
  (void)weft::updater::PublicKey::from_base64_file(text);
  if (signature && key) (void)weft::updater::verify_signature(*key, *signature, {data, size});
  return 0;
}
