#include <gtest/gtest.h>

#include <string>

#include "weft/json_decode.hpp"

namespace {

using weft::Json;

constexpr std::size_t kDepth = 16;

TEST(JsonDecode, DecodesWhatTheJsonTypeDecodes) {
  for (const char* text : {R"({"b":1,"a":[true,null,"x",-2,1.5,{"c":{}}]})", "[]", "\"text\"", "18446744073709551615",
                           R"({"\u00e9\ud83d\ude00":"\\u0041"})"}) {
    auto decoded = weft::decode_json(text, kDepth);
    ASSERT_TRUE(decoded) << text;
    EXPECT_EQ(*decoded, Json::parse(text)) << text;
    EXPECT_EQ(decoded->dump(), Json::parse(text).dump()) << text;  // members in the text's order
  }
}

TEST(JsonDecode, RefusesWhatIsNotOneJsonValue) {
  for (const char* text : {"", "{", "[1,]", "{\"a\":1} 2", "{'a':1}", "nul", "[\"\\x\"]"})
    EXPECT_FALSE(weft::decode_json(text, kDepth)) << text;
}

TEST(JsonDecode, ARepeatedKeyKeepsItsFirstPlaceAndItsLastValue) {
  auto decoded = weft::decode_json(R"({"a":1,"b":2,"a":3,"c":4,"b":5,"a":{"x":[6]}})", kDepth);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->dump(), R"({"a":{"x":[6]},"b":5,"c":4})");
}

TEST(JsonDecode, LoneSurrogatesBecomeTheReplacementCharacter) {
  struct Case {
    const char* text;
    const char* decoded;
  };
  const Case cases[] = {
      {R"(["\ud83d"])", "\xef\xbf\xbd"},  // a high surrogate alone
      {R"(["\ude00x"])",
       "\xef\xbf\xbd"
       "x"},                                                          // a low surrogate alone
      {R"(["\ude00\ud83d"])", "\xef\xbf\xbd\xef\xbf\xbd"},            // a pair in the wrong order
      {R"(["\ud83d\ud83d\ude00"])", "\xef\xbf\xbd\xf0\x9f\x98\x80"},  // the second high one has its pair
      {R"(["\\ud83d"])", "\\ud83d"},                                  // an escaped backslash, no escape
      {R"(["\ud83d\u0041"])",
       "\xef\xbf\xbd"
       "A"},
      {"[\"\xed\xa0\xbd\"]", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // a surrogate encoded raw: not UTF-8
  };
  for (const auto& c : cases) {
    auto decoded = weft::decode_json(c.text, kDepth);
    ASSERT_TRUE(decoded) << c.text;
    EXPECT_EQ((*decoded)[0], c.decoded) << c.text;
  }
  auto key = weft::decode_json(R"({"k\udc00":1})", kDepth);
  ASSERT_TRUE(key);
  EXPECT_TRUE(key->contains("k\xef\xbf\xbd"));
}

TEST(JsonDecode, NestingBeyondTheBoundIsRefused) {
  const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(weft::decode_json(nested(kDepth), kDepth));
  for (std::size_t depth : {kDepth + 1, std::size_t{100000}}) {
    auto decoded = weft::decode_json(nested(depth), kDepth);
    ASSERT_FALSE(decoded) << depth;
    EXPECT_EQ(decoded.error(), weft::JsonDecodeError::TooDeep) << depth;
  }
  EXPECT_EQ(weft::decode_json("[[", kDepth).error(), weft::JsonDecodeError::NotJson);
}

TEST(JsonDecode, AWideObjectKeepsEveryMemberInOrder) {
  // 300 000 keys: the JSON type's own parser needs minutes for this, the decoder a linear pass.
  std::string text = "{";
  constexpr int kKeys = 300000;
  for (int i = 0; i < kKeys; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
  text += "}";
  auto decoded = weft::decode_json(text, kDepth);
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->size(), std::size_t{kKeys});
  int expected = 0;
  for (const auto& [key, value] : decoded->items()) {
    ASSERT_EQ(key, "k" + std::to_string(expected));
    ASSERT_EQ(value, expected);
    ++expected;
  }
}

}  // namespace
