#include "weft/serve_asset.hpp"

#include <array>

#include "weft/content_type.hpp"
#include "weft/utf8.hpp"

namespace weft {
namespace {

constexpr std::string_view kStartPage = "/index.html";

// The table key a request path names.
std::string request_key(std::string_view request_path) {
  if (request_path.ends_with('/')) request_path.remove_suffix(1);
  std::string path = percent_decode_lossy(request_path);
  if (path.empty()) return std::string(kStartPage);
  if (path.starts_with('/')) path.erase(0, 1);
  return "/" + path;
}

}  // namespace

Result<ServedAsset> serve_asset(const AssetProvider& assets, std::string_view request_path) {
  const std::string key = request_key(request_path);
  const std::array<std::string, 4> candidates = {key, key + ".html", key + "/index.html", std::string(kStartPage)};
  for (const std::string& candidate : candidates) {
    if (auto bytes = assets.get(candidate)) {
      // The type describes the bytes that go out, so it follows the key actually served.
      const std::string_view type = content_type_for(candidate, *bytes);
      return ServedAsset{std::move(*bytes), type, candidate};
    }
  }
  return fail("asset not found: " + key);
}

}  // namespace weft
