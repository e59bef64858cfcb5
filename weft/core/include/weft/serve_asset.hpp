#pragma once
// How the shell answers a request on its URL scheme from an asset provider.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "weft/assets.hpp"
#include "weft/result.hpp"

namespace weft {

struct ServedAsset {
  std::vector<std::uint8_t> bytes;
  std::string_view content_type;  // static text
  std::string key;                // the table key whose bytes are served
};

// Resolves the request path (as it stands in the URL, still percent-encoded) to a table key:
// one trailing "/" is dropped, the rest is percent-decoded (invalid UTF-8 becomes U+FFFD), an
// empty path stands for "index.html". Then the key itself, key + ".html", key + "/index.html"
// and finally "/index.html" are tried; the first that unpacks is served. Fails only when even
// "/index.html" is missing.
Result<ServedAsset> serve_asset(const AssetProvider& assets, std::string_view request_path);

}  // namespace weft
