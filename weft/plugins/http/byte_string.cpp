#include "http/byte_string.hpp"

#include "weft/utf8.hpp"

namespace weft::http {

std::string bytes_to_byte_string(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (unsigned char byte : bytes) {
    if (byte < 0x80) {
      text += static_cast<char>(byte);
    } else {
      text += static_cast<char>(0xC0 | (byte >> 6));
      text += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return text;
}

Result<std::string> byte_string_to_bytes(std::string_view text) {
  if (!is_utf8(text)) return fail("not valid UTF-8");
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      bytes += static_cast<char>(lead);
    } else if (lead == 0xC2 || lead == 0xC3) {
      // Two-byte sequences of U+0080 to U+00FF; validity was checked above.
      bytes += static_cast<char>(((lead & 0x03) << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F));
    } else {
      return fail("a character above U+00FF cannot be sent as a byte");
    }
  }
  return bytes;
}

}  // namespace weft::http
