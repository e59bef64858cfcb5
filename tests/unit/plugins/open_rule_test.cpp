#include <gtest/gtest.h>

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
      {"https://x", false},           // a word character and at least one more
      {"https://.example.com", false},
      {"mailto:", false},
      {"tel:+44123", false},          // the pattern wants a word character first
      {"HTTPS://example.com", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"ftp://example.com", false},
      {" https://example.com", false},
      {"https://example.com/a b", false},
      {"https://example.com/\nfile:///x", false},
      {"https://example.com/\x7f", false},
      {"", false},
  };
  for (const auto& [address, expected] : cases) EXPECT_EQ(may_open(address), expected) << address;
}

}  // namespace
