// URL patterns beyond the program's two: groups, modifiers, canonicalisation of the literal text, and the
// patterns that must be refused.
#include <gtest/gtest.h>

#include <map>

#include "net/url_pattern.hpp"

namespace {

using weft::http::UrlComponent;
using weft::http::UrlPattern;

// Group name -> value ("<none>" for a group that took no part) of one component.
std::map<std::string, std::string> groups_of(const UrlPattern& pattern, std::string_view url, UrlComponent component) {
  std::map<std::string, std::string> out;
  const auto result = pattern.exec(url);
  if (!result) return {{"<no match>", ""}};
  for (const auto& [name, value] : (*result)[static_cast<std::size_t>(component)].groups) {
    out[name] = value.value_or("<none>");
  }
  return out;
}

TEST(UrlPattern, NamedRegexpAndWildcardGroupsCapture) {
  const auto pattern = UrlPattern::parse("https://:sub.brenox.com/api/:version(v\\d+)/*");
  ASSERT_TRUE(pattern);
  const std::string url = "https://eu.brenox.com/api/v2/items/7";
  EXPECT_EQ(groups_of(*pattern, url, UrlComponent::hostname), (std::map<std::string, std::string>{{"sub", "eu"}}));
  EXPECT_EQ(groups_of(*pattern, url, UrlComponent::pathname),
            (std::map<std::string, std::string>{{"version", "v2"}, {"0", "items/7"}}));
  EXPECT_FALSE(pattern->matches("https://eu.brenox.com/api/latest/items"));
  EXPECT_FALSE(pattern->matches("https://a.eu.brenox.com/api/v2/x"));  // ":sub" stops at a dot
}

TEST(UrlPattern, ModifiersFollowTheSegmentPrefix) {
  struct Case {
    const char* pattern;
    const char* url;
    bool matches;
  };
  const Case cases[] = {
      {"https://a.test/:x/:y?", "https://a.test/1", true},
      {"https://a.test/:x/:y?", "https://a.test/1/2", true},
      {"https://a.test/:x/:y?", "https://a.test/1/", false},
      {"https://a.test/:p+", "https://a.test/1/2/3", true},
      {"https://a.test/:p+", "https://a.test/", false},
      {"https://a.test/:p*", "https://a.test/", false},  // "/" is the prefix; an empty segment is not zero
      {"https://a.test/x/:p*", "https://a.test/x", true},
      {"https://a.test/{:lang(en|fr)/}?docs", "https://a.test/docs", true},
      {"https://a.test/{:lang(en|fr)/}?docs", "https://a.test/fr/docs", true},
      {"https://a.test/{:lang(en|fr)/}?docs", "https://a.test/de/docs", false},
      {"https://{:sub.}?a.test/", "https://a.test/", true},
      {"https://{:sub.}?a.test/", "https://x.a.test/", true},
      {"http{s}?://a.test/", "http://a.test/", true},
      {"http{s}?://a.test/", "ftp://a.test/", false},
      {"https://a.test/*.js", "https://a.test/lib/app.js", true},
      {"https://a.test:*/", "https://a.test:8443/", true},
      {"https://a.test/", "https://a.test:8443/", false},  // a host without a port means the default port
  };
  for (const auto& c : cases) {
    const auto pattern = UrlPattern::parse(c.pattern);
    ASSERT_TRUE(pattern) << c.pattern;
    EXPECT_EQ(pattern->matches(c.url), c.matches) << c.pattern << " vs " << c.url;
  }
}

TEST(UrlPattern, OptionalGroupThatTookNoPartHasNoValue) {
  const auto pattern = UrlPattern::parse("https://a.test/:x/:y?");
  ASSERT_TRUE(pattern);
  EXPECT_EQ(groups_of(*pattern, "https://a.test/1", UrlComponent::pathname),
            (std::map<std::string, std::string>{{"x", "1"}, {"y", "<none>"}}));
}

TEST(UrlPattern, LiteralTextIsCanonicalisedLikeAnAddress) {
  struct Case {
    const char* pattern;
    const char* url;
  };
  const Case cases[] = {
      {"HTTPS://APP.Brenox.COM/Docs", "https://app.brenox.com/Docs"},  // scheme and host lower-cased, path not
      {"https://b\u00fccher.example/*", "https://xn--bcher-kva.example/x"},
      {"https://xn--bcher-kva.example/*", "https://B\u00dcCHER.example/x"},
      {"https://a.test/caf\u00e9/*", "https://a.test/caf%C3%A9/x"},
      {"https://a.test/a b", "https://a.test/a%20b"},
      {"https://a.test/a/../b", "https://a.test/b"},
      {"https://a.test:443/x", "https://a.test/x"},
      {"https://0x7f.1/x", "https://127.0.0.1/x"},
      {"https://[\\:\\:1]/x", "https://[0:0::1]/x"},
      {"https://a.test/x?q=a b", "https://a.test/x?q=a%20b"},
      {"https://a.test/x#a b", "https://a.test/x#a%20b"},
  };
  for (const auto& c : cases) {
    const auto pattern = UrlPattern::parse(c.pattern);
    ASSERT_TRUE(pattern) << c.pattern;
    EXPECT_TRUE(pattern->matches(c.url)) << c.pattern << " vs " << c.url;
  }
}

TEST(UrlPattern, MalformedPatternsAreRefused) {
  const char* const patterns[] = {
      "app.brenox.com/**",      // no scheme, and no base address to resolve against
      "/api/*",                 // relative
      "https://a.test/:a/:a",   // the same group name twice
      "https://a.test/(",       // unclosed regexp group
      "https://a.test/(a(b))",  // capturing group inside a regexp
      "https://a.test/{a",      // unclosed "{"
      "https://a.test/:",       // name missing
      "https://a.test:99999/",  // port out of range
      "https://a.test:8a/",     // port not a number
      "https://a b.test/",      // space in a host
      "https://xn--zz.test/",   // broken Punycode
      "https://1.2.3.256/",     // IPv4 address out of range
      "https://a.test/([)",     // invalid regular expression
      "https://a.test/(?=x)",   // look-ahead: refused rather than matched differently
      "https://a.test/(\\1)",   // back-reference: likewise
  };
  for (const char* pattern : patterns) EXPECT_FALSE(UrlPattern::parse(pattern)) << pattern;
}

}  // namespace
