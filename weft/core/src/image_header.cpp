#include "weft/image_header.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

namespace weft {

namespace {

std::uint32_t big_endian(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < size; ++i) value = (value << 8) | bytes[at + i];
  return value;
}

// PNG: the signature, then the IHDR chunk with width and height (each 1 to 2^31 - 1).
std::optional<ImageHeader> png_header(std::span<const std::uint8_t> bytes) {
  constexpr std::array<std::uint8_t, 16> kStart{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n',
                                                0,    0,   0,   13,  'I',  'H',  'D',  'R'};
  if (bytes.size() < 24 || !std::equal(kStart.begin(), kStart.end(), bytes.begin())) return std::nullopt;
  const std::uint32_t width = big_endian(bytes, 16, 4), height = big_endian(bytes, 20, 4);
  if (width == 0 || height == 0 || width > 0x7fffffffu || height > 0x7fffffffu) return std::nullopt;
  return ImageHeader{ImageFormat::Png, width, height};
}

// JPEG: segments after the start marker up to the first start-of-frame, which holds the size.
std::optional<ImageHeader> jpeg_header(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4 || bytes[0] != 0xff || bytes[1] != 0xd8) return std::nullopt;
  std::size_t at = 2;
  while (at + 1 < bytes.size()) {
    if (bytes[at] != 0xff) return std::nullopt;
    const std::uint8_t marker = bytes[at + 1];
    if (marker == 0xff) {  // fill byte
      ++at;
      continue;
    }
    at += 2;
    if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) continue;  // no length follows
    if (marker == 0xd9 || marker == 0xda) return std::nullopt;           // end, or scan before any frame
    if (at + 2 > bytes.size()) return std::nullopt;
    const std::uint32_t length = big_endian(bytes, at, 2);
    if (length < 2) return std::nullopt;
    const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
    if (frame) {
      if (length < 7 || at + 7 > bytes.size()) return std::nullopt;
      const std::uint32_t height = big_endian(bytes, at + 3, 2), width = big_endian(bytes, at + 5, 2);
      // A height of 0 would be given later in the scan; such files are not taken.
      if (width == 0 || height == 0) return std::nullopt;
      return ImageHeader{ImageFormat::Jpeg, width, height};
    }
    at += length;
  }
  return std::nullopt;
}

}  // namespace

std::optional<ImageHeader> read_image_header(std::span<const std::uint8_t> bytes) {
  if (auto png = png_header(bytes)) return png;
  return jpeg_header(bytes);
}

bool image_size_allowed(std::uint64_t width, std::uint64_t height) {
  return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
         width * height <= kMaxImagePixels;
}

}  // namespace weft
