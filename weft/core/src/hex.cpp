#include "weft/hex.hpp"

namespace weft {

std::string hex_string(std::span<const std::uint8_t> bytes, HexCase letters) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t byte : bytes) {
    out += hex_digit(byte >> 4, letters);
    out += hex_digit(byte, letters);
  }
  return out;
}

}  // namespace weft
