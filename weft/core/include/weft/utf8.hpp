#pragma once
// UTF-8 checks and repairs for text that arrives as raw bytes (request paths, file names).
#include <string>
#include <string_view>

namespace weft {

bool is_utf8(std::string_view bytes);

// Valid sequences are kept; every maximal ill-formed subpart becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// "%XX" escapes become their byte; a "%" without two hex digits stays as it is. The result is
// then read as UTF-8 with utf8_lossy, so invalid sequences become U+FFFD.
std::string percent_decode_lossy(std::string_view text);

}  // namespace weft
