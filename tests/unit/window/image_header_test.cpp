#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "weft/image_header.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes png(std::uint32_t width, std::uint32_t height) {
  Bytes bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (std::uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(v >> shift));
  bytes.insert(bytes.end(), {8, 6, 0, 0, 0});
  return bytes;
}

// A JPEG start, an APP0 segment, optional fill bytes, then a start-of-frame segment of the marker.
Bytes jpeg(std::uint8_t frame_marker, std::uint16_t width, std::uint16_t height, bool fill = false) {
  Bytes bytes{0xff, 0xd8, 0xff, 0xe0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
  if (fill) bytes.insert(bytes.end(), {0xff, 0xff});
  bytes.insert(bytes.end(),
               {0xff, frame_marker, 0, 17, 8, static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height),
                static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width), 3});
  return bytes;
}

TEST(ImageHeader, ReadsFormatAndSize) {
  struct Case {
    Bytes bytes;
    weft::ImageFormat format;
    std::uint32_t width, height;
  };
  for (const Case& c : {Case{png(640, 480), weft::ImageFormat::Png, 640, 480},
                        Case{jpeg(0xc0, 300, 200), weft::ImageFormat::Jpeg, 300, 200},
                        Case{jpeg(0xc2, 1, 65535, true), weft::ImageFormat::Jpeg, 1, 65535}}) {
    auto header = weft::read_image_header(c.bytes);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->format, c.format);
    EXPECT_EQ(header->width, c.width);
    EXPECT_EQ(header->height, c.height);
  }
}

TEST(ImageHeader, RefusesOtherAndBrokenBytes) {
  Bytes cut = png(10, 10);
  cut.resize(20);
  Bytes cut_jpeg = jpeg(0xc0, 10, 10);
  cut_jpeg.resize(cut_jpeg.size() - 4);
  const Bytes scan_first{0xff, 0xd8, 0xff, 0xda, 0, 2};
  for (const Bytes& bytes : {Bytes{}, Bytes{'G', 'I', 'F', '8', '9', 'a'}, cut, png(0, 5), png(0x80000000u, 1),
                             cut_jpeg, scan_first, jpeg(0xc4, 10, 10), jpeg(0xc0, 0, 10)}) {
    EXPECT_FALSE(weft::read_image_header(bytes));
  }
}

TEST(ImageHeader, SizeLimits) {
  EXPECT_TRUE(weft::image_size_allowed(1, 1));
  EXPECT_TRUE(weft::image_size_allowed(8192, 8192));
  EXPECT_TRUE(weft::image_size_allowed(16384, 4096));
  EXPECT_FALSE(weft::image_size_allowed(16384, 4097));
  EXPECT_FALSE(weft::image_size_allowed(16385, 1));
  EXPECT_FALSE(weft::image_size_allowed(0, 10));
}

}  // namespace
