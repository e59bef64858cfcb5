// The regular-expression matcher behind URL patterns: ECMAScript semantics for the syntax it accepts,
// refusal of what it does not implement, and linear time on inputs that make backtracking engines explode.
#include <gtest/gtest.h>

#include "net/pattern_regex.hpp"

namespace {

using weft::http::PatternRegex;

struct Case {
  const char* regex;
  const char* input;
  bool matches;
  const char* group1;  // nullptr: no group 1, or it took no part
};

const Case kCases[] = {
    {"^(.*)$", "anything/at all", true, "anything/at all"},
    {"^([^\\.]+?)\\.x$", "a.b.x", false, nullptr},  // the segment wildcard stops at the delimiter
    {"^(.*)\\.x$", "a.b.x", true, "a.b"},
    {"^(a+?)(a*)$", "aaa", true, "a"},       // lazy takes the least
    {"^(a|ab)(c|bcd)$", "abcd", true, "a"},  // leftmost alternative that lets the rest match
    {"^(?:\\/((?:.*)(?:\\/(?:.*))*))?$", "/x/y", true, "x/y"},
    {"^(?:\\/((?:.*)(?:\\/(?:.*))*))?$", "", true, nullptr},
    {"^(?:\\/((?:[^\\/]+?)(?:\\/(?:[^\\/]+?))*))?$", "/", false, nullptr},
    {"^(\\d{2,3})$", "1234", false, nullptr},
    {"^(\\d{2,3})$", "123", true, "123"},
    {"^([a-c\\-x]+)$", "a-bx", true, "a-bx"},
    {"^([^]+?)$", "\n", true, "\n"},
    {"^(.)$", "\n", false, nullptr},  // the dot skips line terminators
    {"^(\\w+)\\b", "ab cd", true, "ab"},
    {"^(\\u{e9}|\\u00e8|\\x41)$", "\u00e9", true, "\u00e9"},
    {"^(\\uD83D\\uDE00)$", "\U0001F600", true, "\U0001F600"},
    {"^([\\s\\S]*)$", "a\tb", true, "a\tb"},
    {"^(\\/\\.\\+\\*\\?\\(\\)\\[\\]\\{\\}\\|\\^\\$)$", "/.+*?()[]{}|^$", true, "/.+*?()[]{}|^$"},
    {"^(.)a$",
     "\xE2\x82"
     "a",
     true, "\xE2\x82"},  // an ill-formed part of the input reads as one U+FFFD
    {"^([^x]+)(\\uFFFD)$",
     "\xFF"
     "b\xC0",
     true,
     "\xFF"
     "b"},
};

TEST(PatternRegex, MatchesWithEcmaScriptSemantics) {
  for (const auto& c : kCases) {
    const auto regex = PatternRegex::compile(c.regex);
    ASSERT_TRUE(regex) << c.regex << ": " << regex.error().message;
    std::vector<std::optional<std::string_view>> groups;
    ASSERT_EQ(regex->match(c.input, &groups), c.matches) << c.regex << " on " << c.input;
    EXPECT_EQ(regex->match(c.input), c.matches) << c.regex;
    if (!c.matches) continue;
    if (c.group1) {
      ASSERT_TRUE(groups.at(0)) << c.regex;
      EXPECT_EQ(*groups[0], c.group1) << c.regex;
    } else {
      EXPECT_FALSE(groups.at(0)) << c.regex;
    }
  }
}

TEST(PatternRegex, RefusesSyntaxErrorsAndUnsupportedFeatures) {
  const char* const sources[] = {
      "a)",
      "(a",
      "[a",
      "*a",
      "a**",
      "{",
      "}",
      "]",
      "a{2,1}",
      "[z-a]",
      "[\\d-z]",
      "\\",
      "\\q",
      "\\c1",
      "\\x4",
      "\\u{110000}",
      "\\01",
      "^*",
      // valid ECMAScript that this matcher does not implement
      "(?=a)",
      "(?!a)",
      "(?<=a)",
      "(?<n>a)",
      "(a)\\1",
      "\\k<n>",
      "\\p{L}",
      "a{1001}",
  };
  for (const char* source : sources) EXPECT_FALSE(PatternRegex::compile(source)) << source;
}

TEST(PatternRegex, NestedRepetitionRunsInLinearTime) {
  // Exponential for a backtracking engine; a Pike VM visits each (instruction, position) once.
  const auto regex = PatternRegex::compile("^((?:a|aa)*)*b$");
  ASSERT_TRUE(regex);
  EXPECT_FALSE(regex->match(std::string(20000, 'a')));
  EXPECT_TRUE(regex->match(std::string(20000, 'a') + "b"));
}

}  // namespace
