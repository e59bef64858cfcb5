// Request paths on our URL scheme: decoding, fallback and content type over the real asset table.
// Whatever the path, the answer is an entry of the table, and nothing crashes or hangs.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "brenox/assets.hpp"
#include "weft/embedded_assets.hpp"
#include "weft/serve_asset.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const weft::EmbeddedAssets assets(brenox::asset_table());
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  auto served = weft::serve_asset(assets, path);
  if (!served) std::abort();  // the table holds index.html, so every request is answered
  if (!assets.find(served->key) || served->content_type.empty()) std::abort();
  return 0;
}
