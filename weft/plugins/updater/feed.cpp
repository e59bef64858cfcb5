#include "updater/feed.hpp"

#include "updater/address.hpp"
#include "updater/base64.hpp"
#include "weft/json.hpp"

namespace weft::updater {
namespace {

constexpr std::string_view kSignatureFileStart = "untrusted comment:";

std::unexpected<Error> invalid(const std::string& why) { return fail("invalid update feed: " + why); }

// The .minisig text from the feed's "signature" value, which is that text or its Base64 encoding.
Result<Signature> parse_feed_signature(std::string_view value) {
  size_t first = value.find_first_not_of(" \t\r\n");
  if (first != std::string_view::npos && value.substr(first).starts_with(kSignatureFileStart))
    return Signature::parse(value.substr(first));
  auto decoded = decode_base64(value);
  if (!decoded) return fail("malformed signature file: neither its text nor Base64 of it");
  return Signature::parse(std::string_view(reinterpret_cast<const char*>(decoded->data()), decoded->size()));
}

Result<std::string> optional_text(const Json& feed, const char* key) {
  auto it = feed.find(key);
  if (it == feed.end() || it->is_null()) return std::string();
  if (!it->is_string()) return invalid(std::string("\"") + key + "\" must be a text");
  return it->get<std::string>();
}

Result<PlatformPackage> parse_platform(const std::string& name, const Json& entry) {
  auto where = "platform \"" + name + "\": ";
  if (!entry.is_object()) return invalid(where + "must be an object");
  auto url = entry.find("url");
  auto signature = entry.find("signature");
  if (url == entry.end() || !url->is_string()) return invalid(where + "\"url\" must be a text");
  if (signature == entry.end() || !signature->is_string()) return invalid(where + "\"signature\" must be a text");

  PlatformPackage package{url->get<std::string>(), {}};
  if (auto checked = check_download_address(package.url); !checked) return invalid(where + checked.error().message);
  if (file_name_of(package.url).empty()) return invalid(where + "the address \"" + package.url + "\" names no file");
  auto parsed = parse_feed_signature(signature->get<std::string>());
  if (!parsed) return invalid(where + parsed.error().message);
  package.signature = std::move(*parsed);
  return package;
}

}  // namespace

Result<UpdateFeed> UpdateFeed::parse(std::string_view json_text) {
  Json feed = Json::parse(json_text, nullptr, false);
  if (feed.is_discarded()) return invalid("not JSON");
  if (!feed.is_object()) return invalid("not a JSON object");

  UpdateFeed result;
  auto version = feed.find("version");
  if (version == feed.end() || !version->is_string()) return invalid("\"version\" must be a text");
  auto parsed_version = SemVer::parse(version->get<std::string>());
  if (!parsed_version) return invalid(parsed_version.error().message);
  result.version = std::move(*parsed_version);

  auto notes = optional_text(feed, "notes");
  if (!notes) return std::unexpected(notes.error());
  result.notes = std::move(*notes);
  auto pub_date = optional_text(feed, "pub_date");
  if (!pub_date) return std::unexpected(pub_date.error());
  result.pub_date = std::move(*pub_date);

  auto platforms = feed.find("platforms");
  if (platforms == feed.end() || !platforms->is_object()) return invalid("\"platforms\" must be an object");
  for (const auto& [name, entry] : platforms->items()) {
    auto package = parse_platform(name, entry);
    if (!package) return std::unexpected(package.error());
    result.platforms.insert_or_assign(name, std::move(*package));
  }
  return result;
}

std::string_view current_target() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#elif defined(__i386__)
  return "linux-i686";
#elif defined(__arm__)
  return "linux-armv7";
#elif defined(__riscv) && __riscv_xlen == 64
  return "linux-riscv64";
#else
  return "linux-unknown";
#endif
}

Result<std::optional<Update>> find_update(const UpdateFeed& feed, const SemVer& running, std::string_view target) {
  if (!(feed.version > running)) return std::optional<Update>();
  auto package = feed.platforms.find(target);
  if (package == feed.platforms.end())
    return fail("version " + feed.version.to_string() + " offers no package for " + std::string(target));
  const auto& [url, signature] = package->second;
  return Update{feed.version, feed.notes, feed.pub_date, url, std::string(file_name_of(url)), signature};
}

}  // namespace weft::updater
