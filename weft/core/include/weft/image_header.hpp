#pragma once
// The format and pixel size of PNG and JPEG bytes, read from their headers before anything is
// decoded, so that a picture too large to hold is refused before memory is spent on it.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace weft {

enum class ImageFormat { Png, Jpeg };

struct ImageHeader {
  ImageFormat format;
  std::uint32_t width;
  std::uint32_t height;
};

// Nothing when the bytes are neither PNG nor JPEG, or their header is cut short or broken.
std::optional<ImageHeader> read_image_header(std::span<const std::uint8_t> bytes);

// Images the shell holds for pages: at most this many pixels a side and in all (256 MiB of RGBA).
inline constexpr std::uint32_t kMaxImageSide = 16384;
inline constexpr std::uint64_t kMaxImagePixels = std::uint64_t{1} << 26;
bool image_size_allowed(std::uint64_t width, std::uint64_t height);

}  // namespace weft
