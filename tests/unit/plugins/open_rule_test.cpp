#include <gtest/gtest.h>

#include <string>

#include "shell/open_rule.hpp"

namespace {

using weft::plugins::shell::may_open;

TEST(OpenRule, OnlyWebMailAndPhoneAddressesOfTheConfiguredShape) {
  const std::pair<const char*, bool> cases[] = {
      {"https://example.com/docs", true},
      {"http://localhost:8080/", true},
      {"https://x.y", true},
      {"mailto:support@example.com", true},
      {"tel:0123456789", true},
      {"https://", false},
      {"https://x", false},  // a word character and at least one more
      {"https://.example.com", false},
      {"mailto:", false},
      {"tel:+44123", false},  // the pattern wants a word character first
      {"HTTPS://example.com", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"ftp://example.com", false},
      {" https://example.com", false},
      {"https://example.com/a b", true},  // the handler gets it as one argument, never through a shell
      {"tel:0400 123 456", true},
      {"mailto:team@example.com?subject=Weekly report", true},
      {"tel:\xc3\xa9t\xc3\xa9", false},  // \w is an ASCII word character
      {"https://\xc3\xa9x", false},
      {"https://a\xc3\xa9", true},
      {"tel:1 ", true},
      {"https://example.com/\tx", false},
      {"https://example.com/\x1b[0m", false},
      {"mailto:a\r", false},
      {"https://example.com/\nfile:///x", false},
      {"https://example.com/\x7f", false},
      {"", false},
  };
  for (const auto& [address, expected] : cases) EXPECT_EQ(may_open(address), expected) << address;
}

TEST(OpenRule, AVeryLongAddressIsDecidedAtOnce) {
  // The rule is a scan of the address, whatever its length or shape.
  const std::string long_address = "https://a" + std::string(1 << 22, 'a');
  EXPECT_TRUE(may_open(long_address));
  EXPECT_FALSE(may_open(long_address + "\n"));
}

}  // namespace
