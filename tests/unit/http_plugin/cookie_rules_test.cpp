// What the cookie jar keeps: which cookies pass, and which go first when it is full.
#include <gtest/gtest.h>

#include <string>

#include "http/cookie_ages.hpp"
#include "http/cookie_checks.hpp"

namespace {

using weft::http::CookieAges;
using weft::http::is_storable_cookie;

struct CookieCase {
  const char* what;
  std::string name, value, domain, path;
  bool storable;
};

TEST(CookieChecks, TheJarKeepsWhatABrowserTakesAndCanBeSentBack) {
  const std::string tab_inside = "a\tb";
  const CookieCase cases[] = {
      {"plain", "session", "abc123", "app.example.com", "/", true},
      {"domain cookie", "s", "1", ".example.com", "/account", true},
      {"IP addresses", "s", "1", "::1", "/", true},
      {"empty value", "s", "", "127.0.0.1", "/", true},
      {"empty name", "", "v", "127.0.0.1", "/", true},
      {"tab inside", "s", tab_inside, "127.0.0.1", "/", true},
      {"UTF-8", "s", "caf\xc3\xa9", "127.0.0.1", "/", true},
      {"name and value at the limit", "n", std::string(4095, 'v'), "h", "/", true},
      {"name and value past the limit", "n", std::string(4096, 'v'), "h", "/", false},
      {"both empty", "", "", "h", "/", false},
      {"CR LF in the value", "s", "x\r\nX-Injected: 1", "h", "/", false},
      {"LF in the name", "s\nX", "x", "h", "/", false},
      {"NUL", "s", std::string("x\0y", 3), "h", "/", false},
      {"DEL", "s", "x\x7f", "h", "/", false},
      {"semicolon in the value", "s", "x; y=z", "h", "/", false},
      {"equals sign in the name", "s=t", "x", "h", "/", false},
      {"not UTF-8", "s", "caf\xe9", "h", "/", false},
      {"empty domain", "s", "x", "", "/", false},
      {"only a dot", "s", "x", ".", "/", false},
      {"space in the domain", "s", "x", "a b", "/", false},
      {"CR LF in the domain", "s", "x", "h\r\nX: 1", "/", false},
      {"domain at the limit", "s", "x", std::string(255, 'a'), "/", true},
      {"domain past the limit", "s", "x", std::string(256, 'a'), "/", false},
      {"relative path", "s", "x", "h", "account", false},
      {"CR LF in the path", "s", "x", "h", "/\r\nX: 1", false},
      {"path at the limit", "s", "x", "h", "/" + std::string(1023, 'p'), true},
      {"path past the limit", "s", "x", "h", "/" + std::string(1024, 'p'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_storable_cookie(c.name, c.value, c.domain, c.path), c.storable) << c.what;
}

const int cookies[8] = {};
const void* cookie(int i) { return &cookies[i]; }

TEST(CookieAges, TheOldestOfADomainAndThenOfAllGo) {
  CookieAges ages(2, 3);
  EXPECT_TRUE(ages.added(cookie(0), "a.example").empty());
  EXPECT_TRUE(ages.added(cookie(1), "b.example").empty());
  EXPECT_TRUE(ages.added(cookie(2), "A.Example").empty());
  // The domain's third: its oldest goes, though another domain has an older one.
  EXPECT_EQ(ages.added(cookie(3), "a.example"), std::vector<const void*>{cookie(0)});
  // The fourth in all: the oldest of all goes.
  EXPECT_EQ(ages.added(cookie(4), "c.example"), std::vector<const void*>{cookie(1)});
  EXPECT_EQ(ages.oldest_first(), (std::vector<const void*>{cookie(2), cookie(3), cookie(4)}));
}

TEST(CookieAges, AReplacedCookieKeepsItsAgeAndARemovedOneFreesItsPlace) {
  CookieAges ages(3, 3);
  ages.added(cookie(0), "a");
  ages.added(cookie(1), "a");
  ages.replaced(cookie(0), cookie(5));
  EXPECT_EQ(ages.oldest_first(), (std::vector<const void*>{cookie(5), cookie(1)}));
  ages.removed(cookie(1));
  ages.removed(cookie(1));  // already gone: ignored
  EXPECT_TRUE(ages.added(cookie(2), "a").empty());
  EXPECT_TRUE(ages.added(cookie(3), "a").empty());
  EXPECT_EQ(ages.size(), 3u);
  EXPECT_EQ(ages.added(cookie(4), "b"), std::vector<const void*>{cookie(5)});
}

}  // namespace
