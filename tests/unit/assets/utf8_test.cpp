// Percent-decoding of request paths, the repair of invalid UTF-8, and the UTF-8 and hex coders.
#include <gtest/gtest.h>

#include "weft/hex.hpp"
#include "weft/utf8.hpp"

namespace {

TEST(PercentDecode, DecodesEscapesAndReplacesInvalidUtf8) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"/a%20b", "/a b"},
      {"/%C3%A9t%c3%a9", "/\xC3\xA9t\xC3\xA9"},
      {"/100%", "/100%"},  // incomplete escapes stay literal
      {"/%2", "/%2"},
      {"/%zz%4", "/%zz%4"},
      {"/%00", std::string("/\0", 2)},
      {"/%FF", "/" + fffd},
      {"/%C0%AE", "/" + fffd + fffd},  // overlong: each byte is its own ill-formed part
      {"/%E2%82", "/" + fffd},         // truncated sequence: one replacement
      {"/%E2%82x", "/" + fffd + "x"},
      {"/%ED%A0%80", "/" + fffd + fffd + fffd},            // surrogate
      {"/%F4%90%80%80", "/" + fffd + fffd + fffd + fffd},  // above U+10FFFF
      {"/%F0%9F%98%80", "/\xF0\x9F\x98\x80"},
      {"/\xFF"
       "a",
       "/" + fffd + "a"},
  };
  for (const Case& c : cases) EXPECT_EQ(weft::percent_decode_lossy(c.in), c.out) << c.in;
}

TEST(Utf8, RecognisesWellFormedText) {
  EXPECT_TRUE(weft::is_utf8("/_app/\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80.js"));
  EXPECT_FALSE(weft::is_utf8("/\xC3"));
  EXPECT_FALSE(weft::is_utf8("/\xE0\x80\xAF"));
}

TEST(Utf8, DecodesOneCodePointOrOneIllFormedPart) {
  struct Case {
    std::string_view in;
    char32_t code_point;
    std::size_t length;
    bool valid;
  };
  const Case cases[] = {
      {"a", 'a', 1, true},
      {"\xC3\xA9x", 0xE9, 2, true},
      {"\xE2\x82\xAC", 0x20AC, 3, true},
      {"\xF0\x9F\x98\x80", 0x1F600, 4, true},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4, true},
      {"\x80", 0xFFFD, 1, false},
      {"\xC0\xAE", 0xFFFD, 1, false},
      {"\xE2\x82", 0xFFFD, 2, false},
      {"\xE2\x82x", 0xFFFD, 2, false},
      {"\xED\xA0\x80", 0xFFFD, 1, false},
      {"\xF4\x90\x80\x80", 0xFFFD, 1, false},
  };
  for (const Case& c : cases) {
    const weft::Utf8Step step = weft::next_utf8(c.in);
    EXPECT_EQ(step.code_point, c.code_point) << c.in;
    EXPECT_EQ(step.length, c.length) << c.in;
    EXPECT_EQ(step.valid, c.valid) << c.in;
  }
}

TEST(Utf8, EncodesWhatItDecodes) {
  for (char32_t c : {U'\0', U'a', U'\x7F', U'\x80', U'\xE9', U'\x7FF', U'\x800', U'\x20AC', U'\xFFFF', U'\x10000',
                     U'\x1F600', U'\x10FFFF'}) {
    std::string text;
    weft::append_utf8(text, c);
    const weft::Utf8Step step = weft::next_utf8(text);
    EXPECT_TRUE(step.valid && step.code_point == c && step.length == text.size()) << static_cast<unsigned>(c);
  }
}

TEST(Hex, ReadsAndWritesDigits) {
  EXPECT_EQ(weft::hex_value('0'), 0);
  EXPECT_EQ(weft::hex_value('9'), 9);
  EXPECT_EQ(weft::hex_value('a'), 10);
  EXPECT_EQ(weft::hex_value('F'), 15);
  for (char32_t c : {U'g', U'G', U'/', U':', U'@', U'`', U' ', U'\xFF10'}) EXPECT_EQ(weft::hex_value(c), -1);
  const std::uint8_t bytes[] = {0x00, 0x0F, 0xA5, 0xFF};
  EXPECT_EQ(weft::hex_string(bytes), "000fa5ff");
  EXPECT_EQ(weft::hex_string(bytes, weft::HexCase::upper), "000FA5FF");
}

}  // namespace
