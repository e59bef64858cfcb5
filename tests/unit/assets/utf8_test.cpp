// Percent-decoding of request paths and the repair of invalid UTF-8.
#include <gtest/gtest.h>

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
      {"/100%", "/100%"},               // incomplete escapes stay literal
      {"/%2", "/%2"},
      {"/%zz%4", "/%zz%4"},
      {"/%00", std::string("/\0", 2)},
      {"/%FF", "/" + fffd},
      {"/%C0%AE", "/" + fffd + fffd},   // overlong: each byte is its own ill-formed part
      {"/%E2%82", "/" + fffd},          // truncated sequence: one replacement
      {"/%E2%82x", "/" + fffd + "x"},
      {"/%ED%A0%80", "/" + fffd + fffd + fffd},  // surrogate
      {"/%F4%90%80%80", "/" + fffd + fffd + fffd + fffd},  // above U+10FFFF
      {"/%F0%9F%98%80", "/\xF0\x9F\x98\x80"},
      {"/\xFF" "a", "/" + fffd + "a"},
  };
  for (const Case& c : cases) EXPECT_EQ(weft::percent_decode_lossy(c.in), c.out) << c.in;
}

TEST(Utf8, RecognisesWellFormedText) {
  EXPECT_TRUE(weft::is_utf8("/_app/\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80.js"));
  EXPECT_FALSE(weft::is_utf8("/\xC3"));
  EXPECT_FALSE(weft::is_utf8("/\xE0\x80\xAF"));
}

}  // namespace
