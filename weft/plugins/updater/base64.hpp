#pragma once
// Standard Base64 (with padding), the encoding of minisign keys and signatures.
#include <cstdint>
#include <string_view>
#include <vector>

#include "weft/result.hpp"

namespace weft::updater {

// Decodes `text`; spaces, tabs and line breaks are skipped, any other stray character is an error.
Result<std::vector<std::uint8_t>> decode_base64(std::string_view text);

}  // namespace weft::updater
