#pragma once
// Hexadecimal digits, read and written.
#include <cstdint>
#include <span>
#include <string>

namespace weft {

// The value of an ASCII hex digit of either case, or -1.
constexpr int hex_value(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

enum class HexCase { lower, upper };

// The digit of the low four bits of `value`.
constexpr char hex_digit(unsigned value, HexCase letters = HexCase::lower) {
  return (letters == HexCase::lower ? "0123456789abcdef" : "0123456789ABCDEF")[value & 0xF];
}

// Two digits a byte.
std::string hex_string(std::span<const std::uint8_t> bytes, HexCase letters = HexCase::lower);

}  // namespace weft
