#include "net/byte_string.hpp"

#include "weft/utf8.hpp"

namespace weft::http {

std::string bytes_to_byte_string(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (unsigned char byte : bytes) append_utf8(text, byte);
  return text;
}

Result<std::string> byte_string_to_bytes(std::string_view text) {
  if (!is_utf8(text)) return fail("not valid UTF-8");
  std::string bytes;
  bytes.reserve(text.size());
  while (!text.empty()) {
    const Utf8Step step = next_utf8(text);
    if (step.code_point > 0xFF) return fail("a character above U+00FF cannot be sent as a byte");
    bytes += static_cast<char>(step.code_point);
    text.remove_prefix(step.length);
  }
  return bytes;
}

}  // namespace weft::http
