#include <gtest/gtest.h>

#include <vector>

#include "weft/config.hpp"

namespace {

using weft::SemVer;

SemVer version(std::string_view text) {
  auto parsed = SemVer::parse(text);
  EXPECT_TRUE(parsed) << text << ": " << parsed.error().message;
  return parsed.value_or(SemVer{});
}

TEST(SemVer, ParsesValidVersionsIntoTheirParts) {
  struct Case {
    std::string text;
    std::uint64_t major, minor, patch;
    std::string pre, build;
  };
  const Case cases[] = {
      {"0.0.0", 0, 0, 0, "", ""},
      {"26.6.0", 26, 6, 0, "", ""},
      {"1.0.0-alpha.1", 1, 0, 0, "alpha.1", ""},
      {"1.0.0-0.3.7", 1, 0, 0, "0.3.7", ""},
      {"1.0.0-x-y-z.--", 1, 0, 0, "x-y-z.--", ""},
      {"1.0.0-beta+exp.sha.5114f85", 1, 0, 0, "beta", "exp.sha.5114f85"},
      {"1.0.0+21AF26D3----117B344092BD", 1, 0, 0, "", "21AF26D3----117B344092BD"},
      {"1.0.0+001", 1, 0, 0, "", "001"},
      {"18446744073709551615.0.0", 18446744073709551615ull, 0, 0, "", ""},
  };
  for (const auto& c : cases) {
    SemVer v = version(c.text);
    EXPECT_EQ(v.major, c.major) << c.text;
    EXPECT_EQ(v.minor, c.minor) << c.text;
    EXPECT_EQ(v.patch, c.patch) << c.text;
    EXPECT_EQ(v.pre, c.pre) << c.text;
    EXPECT_EQ(v.build, c.build) << c.text;
    EXPECT_EQ(v.to_string(), c.text);
  }
}

TEST(SemVer, RefusesInvalidText) {
  const char* cases[] = {
      "",          "1",          "1.2",       "1.2.3.4", "01.2.3", "1.02.3",   "1.2.03",
      "v1.2.3",    " 1.2.3",     "1.2.3 ",    "1.2.3-",  "1.2.3+", "1.2.3-01", "1.2.3-a..b",
      "1.2.3-a_b", "1.2.3+a..b", "1.2.3+a+b", "-1.2.3",  "1.2.-3", "a.b.c",    "18446744073709551616.0.0"};
  for (const char* text : cases) {
    auto parsed = SemVer::parse(text);
    ASSERT_FALSE(parsed) << '"' << text << "\" was accepted";
    EXPECT_NE(parsed.error().message.find("is not a semantic version"), std::string::npos) << parsed.error().message;
  }
}

TEST(SemVer, OrdersByPrecedence) {
  // Strictly ascending.
  const char* ascending[] = {"0.9.99",
                             "1.0.0-2",
                             "1.0.0-11",
                             "1.0.0-99999999999999999999",
                             "1.0.0-100000000000000000000",
                             "1.0.0-alpha",
                             "1.0.0-alpha.1",
                             "1.0.0-alpha.beta",
                             "1.0.0-beta",
                             "1.0.0-beta.2",
                             "1.0.0-beta.11",
                             "1.0.0-rc.1",
                             "1.0.0",
                             "1.0.1",
                             "1.1.0",
                             "2.0.0",
                             "10.0.0"};
  std::vector<SemVer> versions;
  for (const char* text : ascending) versions.push_back(version(text));
  for (size_t i = 0; i < versions.size(); ++i) {
    EXPECT_EQ(compare(versions[i], versions[i]), 0) << ascending[i];
    for (size_t j = i + 1; j < versions.size(); ++j) {
      EXPECT_LT(versions[i], versions[j]) << ascending[i] << " < " << ascending[j];
      EXPECT_GT(versions[j], versions[i]) << ascending[j] << " > " << ascending[i];
    }
  }
}

TEST(SemVer, IgnoresBuildMetadataInPrecedence) {
  EXPECT_EQ(version("1.0.0+a"), version("1.0.0+b"));
  EXPECT_EQ(version("1.0.0+a"), version("1.0.0"));
  EXPECT_EQ(version("1.0.0-rc.1+x.7"), version("1.0.0-rc.1"));
  EXPECT_LT(version("1.0.0-rc.1+zzz"), version("1.0.0+aaa"));
}

}  // namespace
