// Which launches carry a deep link, and the schemes the settings name.
#include <gtest/gtest.h>

#include "deep_link/link_rule.hpp"

namespace weft::plugins::deep_link {
namespace {

const std::vector<std::string> kSchemes{"brenox"};

TEST(LaunchLink, OneUrlArgumentOfAKnownSchemeIsTheLink) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> link;
  };
  const Case cases[] = {
      {{"/usr/bin/brenox", "brenox://auth/callback?code=a%20b&state=1"}, "brenox://auth/callback?code=a%20b&state=1"},
      {{"/usr/bin/brenox", "brenox://"}, "brenox://"},
      // Schemes are case-insensitive; the link is the argument as it came.
      {{"/usr/bin/brenox", "BRENOX://x"}, "BRENOX://x"},
      {{"/usr/bin/brenox", "brenox:x"}, "brenox:x"},
      {{"/usr/bin/brenox", "brenox://x y"}, "brenox://x y"},
      {{"/usr/bin/brenox"}, std::nullopt},
      {{"brenox://x"}, std::nullopt},  // the program path alone is never the link
      {{"/usr/bin/brenox", "brenox://a", "brenox://b"}, std::nullopt},
      {{"/usr/bin/brenox", "--flag", "brenox://a"}, std::nullopt},
      {{"/usr/bin/brenox", "https://brenox.com/"}, std::nullopt},
      {{"/usr/bin/brenox", "brenoxx://x"}, std::nullopt},
      {{"/usr/bin/brenox", " brenox://x"}, std::nullopt},
      {{"/usr/bin/brenox", "brenox://x%zz"}, std::nullopt},
      {{"/usr/bin/brenox", "brenox"}, std::nullopt},
      {{"/usr/bin/brenox", ""}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(launch_link(c.args, kSchemes), c.link) << c.args.back();
  EXPECT_EQ(launch_link({"/usr/bin/brenox", "brenox://x"}, {}), std::nullopt);
}

// The link is never rewritten: escapes stay as they are, whether or not they decode to text, and a
// "%" that starts no escape in the path, query or fragment does not make the link unusable.
TEST(LaunchLink, TheLinkIsTheArgumentByteForByte) {
  const std::string long_link = "brenox://x/" + std::string(100'000, 'a') + "?q=" + std::string(20'000, '%');
  const std::string verbatim[] = {
      "brenox://oauth-callback?token=a%2Bb%3D%26c%3D1&return=%2Fdashboard",
      "brenox://x/%FF",
      "brenox://x/%zz",
      "brenox://x/%",
      "brenox://x?q=100%&r=%2",
      "brenox://x/%2f%2F%00",
      "brenox://caf\u00e9/r\u00e9sum\u00e9?q=\u65e5\u672c#\u00e9",
      "brenox://x/a+b%20c?d=e+f",
      "brenox://x/#",
      "brenox://x#frag%zz?not-a-query",
      "brenox://x?a=1#b=2&c=%3D",
      "BrEnOx://MixedCase/Path",
      "brenox://user:pw@host:8080/p",
      long_link,
  };
  for (const std::string& link : verbatim)
    EXPECT_EQ(launch_link({"/usr/bin/brenox", link}, kSchemes), link) << link.substr(0, 80);
}

TEST(Schemes, ReadFromTheDesktopEntryOfTheSettingsInLowerCase) {
  EXPECT_EQ(schemes_from_settings(Json::parse(R"({"desktop": {"schemes": ["brenox", "My-App+x.y"]}})")),
            (std::vector<std::string>{"brenox", "my-app+x.y"}));
  EXPECT_EQ(schemes_from_settings(nullptr), std::vector<std::string>{});
  EXPECT_EQ(schemes_from_settings(Json::object()), std::vector<std::string>{});
  for (const char* bad : {R"([])", R"({"desktop": 5})", R"({"desktop": {}})", R"({"desktop": {"schemes": "brenox"}})",
                          R"({"desktop": {"schemes": [3]}})", R"({"desktop": {"schemes": ["1x"]}})",
                          R"({"desktop": {"schemes": ["a;b"]}})", R"({"desktop": {"schemes": [""]}})"})
    EXPECT_FALSE(schemes_from_settings(Json::parse(bad))) << bad;
}

TEST(Schemes, NameRule) {
  EXPECT_EQ(scheme_name("Brenox"), "brenox");
  EXPECT_EQ(scheme_name("a1+-."), "a1+-.");
  for (const char* bad : {"", "1a", "+a", "a b", "a:", "a/b", "x-scheme-handler/a", "a\nb", "\xc3\xa9"})
    EXPECT_EQ(scheme_name(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace weft::plugins::deep_link
