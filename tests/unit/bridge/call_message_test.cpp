#include <gtest/gtest.h>

#include "weft/call_message.hpp"

namespace {

TEST(CallMessage, DecodesACall) {
  auto call = weft::decode_call(R"({"id":7,"family":"window","command":"minimize","args":{"label":"main"}})");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->id, 7);
  EXPECT_EQ(call->family, "window");
  EXPECT_EQ(call->command, "minimize");
  EXPECT_EQ(call->args, (weft::Json{{"label", "main"}}));
  auto without_args = weft::decode_call(R"({"id":"x","family":"app","command":"name"})");
  ASSERT_TRUE(without_args);
  EXPECT_TRUE(without_args->args.is_object() && without_args->args.empty());
}

TEST(CallMessage, RefusesMalformedCallsWithTheirIdWhereKnown) {
  struct Case {
    const char* text;
    weft::Json id;
    const char* error;
  };
  const Case cases[] = {
      {"", nullptr, "malformed call"},
      {"[1,2]", nullptr, "malformed call"},
      {R"({"family":"a","command":"b"})", nullptr, "malformed call: no id"},
      {R"({"id":{},"family":"a","command":"b"})", nullptr, "malformed call: no id"},
      {R"({"id":1,"family":2,"command":"b"})", 1, "malformed call: family and command must be texts"},
      {R"({"id":1,"family":"a"})", 1, "malformed call: family and command must be texts"},
      {R"({"id":1,"family":"a","command":"b","args":[1]})", 1, "malformed call: args must be an object"},
  };
  for (const auto& c : cases) {
    auto call = weft::decode_call(c.text);
    ASSERT_FALSE(call) << c.text;
    EXPECT_EQ(call.error().id, c.id) << c.text;
    EXPECT_EQ(call.error().message, c.error) << c.text;
  }
}

TEST(CallMessage, RefusesArgumentsNestedBeyondReason) {
  std::string deep = R"({"id":1,"family":"a","command":"b","args":{"x":)";
  for (int i = 0; i < 200; ++i) deep += "[";
  for (int i = 0; i < 200; ++i) deep += "]";
  deep += "}}";
  auto call = weft::decode_call(deep);
  ASSERT_FALSE(call);
  EXPECT_EQ(call.error().message, "malformed call: nested too deep");
}

TEST(CallMessage, RefusesArgumentsWithTooManyValues) {
  // The args object counts as one value.
  const auto call_with = [](std::size_t elements) {
    std::string text = R"({"id":5,"family":"a","command":"b","args":{"x":[)";
    for (std::size_t i = 0; i < elements; ++i) text += i ? ",0" : "0";
    return text + "]}}";
  };
  EXPECT_TRUE(weft::decode_call(call_with(weft::kMaxCallValues - 2)));
  auto refused = weft::decode_call(call_with(weft::kMaxCallValues - 1));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().id, 5);
  EXPECT_EQ(refused.error().message, "the call holds too many values: at most 65536");
}

TEST(CallMessage, TheFramesAddressAndIdEndAtTheFirstTwoNewlines) {
  // The page's call text comes after the address and the frame's id; newlines inside it cannot move
  // the split.
  auto relayed = weft::split_relayed("weft://localhost/index.html\nf1\n{\"id\":1}\nhttps://evil.test/\nx");
  ASSERT_TRUE(relayed);
  EXPECT_EQ(relayed->frame_url, "weft://localhost/index.html");
  EXPECT_EQ(relayed->frame, "f1");
  EXPECT_EQ(relayed->call_text, "{\"id\":1}\nhttps://evil.test/\nx");
  EXPECT_FALSE(weft::split_relayed("weft://localhost/index.html"));
  EXPECT_FALSE(weft::split_relayed("weft://localhost/index.html\n{\"id\":1}"));
  auto empty = weft::split_relayed("\n\n");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->frame_url.empty() && empty->frame.empty() && empty->call_text.empty());
}

TEST(CallMessage, LoneSurrogatesBecomeTheReplacementCharacter) {
  auto call = weft::decode_call(R"({"id":2,"family":"path","command":"basename","args":{"path":"a\ud83d"}})");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->id, 2);
  EXPECT_EQ(call->args["path"], "a\xef\xbf\xbd");
}

TEST(CallMessage, AnswersAreJsonWithTheCallsId) {
  EXPECT_EQ(weft::Json::parse(weft::encode_ok(3, {{"a", 1}})),
            (weft::Json{{"id", 3}, {"ok", true}, {"value", {{"a", 1}}}}));
  EXPECT_EQ(weft::Json::parse(weft::encode_error("k", "no")),
            (weft::Json{{"id", "k"}, {"ok", false}, {"error", "no"}}));
  EXPECT_EQ(weft::Json::parse(weft::encode_bytes(4, "tok")), (weft::Json{{"id", 4}, {"ok", true}, {"bytes", "tok"}}));
  // Text that is not UTF-8 is replaced, never thrown on.
  EXPECT_NO_THROW(weft::encode_error(1, "\xff\xfe"));
}

}  // namespace
