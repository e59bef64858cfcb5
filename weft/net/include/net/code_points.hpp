#pragma once
// Conversion between UTF-8 text and code points. The URL and URL pattern algorithms work on code points;
// text that is not valid UTF-8 decodes with U+FFFD in place of each bad sequence, as a browser's
// conversion to a scalar-value string would.
#include <string>
#include <string_view>
#include <vector>

#include "weft/hex.hpp"
#include "weft/utf8.hpp"

namespace weft::http {

// With `offsets`, also records the byte offset where each code point starts, plus the text's length.
std::u32string decode_utf8(std::string_view text, std::vector<std::size_t>* offsets = nullptr);
std::string encode_utf8(std::u32string_view code_points);

inline bool is_ascii_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_hex_digit(char32_t c) { return hex_value(c) >= 0; }
inline char32_t ascii_lower(char32_t c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

}  // namespace weft::http
