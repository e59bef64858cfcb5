#pragma once
// UTF-8 checks and repairs for text that arrives as raw bytes (request paths, file names), and the
// one UTF-8 decoder and encoder of the program.
#include <cstddef>
#include <string>
#include <string_view>

namespace weft {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// The code point at the start of `bytes` (which must not be empty) and the bytes it takes; for an
// ill-formed sequence, U+FFFD and the length of its maximal ill-formed subpart (at least one byte).
struct Utf8Step {
  char32_t code_point;
  std::size_t length;
  bool valid;
};
Utf8Step next_utf8(std::string_view bytes);

void append_utf8(std::string& out, char32_t code_point);

bool is_utf8(std::string_view bytes);

// Valid sequences are kept; every maximal ill-formed subpart becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Replaces each "%XX" (hex, either case) by its byte; a "%" without two hex digits stays as it is.
std::string percent_decode(std::string_view text);

// percent_decode, then read as UTF-8 with utf8_lossy, so invalid sequences become U+FFFD.
std::string percent_decode_lossy(std::string_view text);

}  // namespace weft
