// The URL parser: what each component of an address canonicalises to, and what it refuses.
#include <gtest/gtest.h>

#include "net/url.hpp"

namespace {

using weft::http::parse_url;

struct Parsed {
  const char* input;
  const char* scheme;
  const char* userinfo;  // username ":" password
  const char* host;      // "<null>" when the address has none
  int port;              // -1 when absent
  const char* pathname;
  const char* query;     // "<null>" when absent
  const char* fragment;  // "<null>" when absent
};

const Parsed kParsed[] = {
    {"https://app.brenox.com", "https", ":", "app.brenox.com", -1, "/", "<null>", "<null>"},
    {"HTTPS://User:Pa ss@APP.example:0443/A/./b/../c?x y'z#f g`", "https", "User:Pa%20ss", "app.example", -1, "/A/c",
     "x%20y%27z", "f%20g%60"},
    {"http://a.test:8080/%2e/%2E%2e/x/.%2E", "http", ":", "a.test", 8080, "/", "<null>", "<null>"},
    {"https:\\\\a.test\\x\\y", "https", ":", "a.test", -1, "/x/y", "<null>", "<null>"},
    {"https://a.test/^`{}|\"<>", "https", ":", "a.test", -1, "/^%60%7B%7D|%22%3C%3E", "<null>", "<null>"},
    {"https://u;[]@a.test/", "https", "u%3B%5B%5D:", "a.test", -1, "/", "<null>", "<null>"},
    {"https://a@b@c.test/", "https", "a%40b:", "c.test", -1, "/", "<null>", "<null>"},
    // IPv4 in all its legacy forms, and IPv6 serialisation
    {"http://0x7f.1/", "http", ":", "127.0.0.1", -1, "/", "<null>", "<null>"},
    {"http://2130706433/", "http", ":", "127.0.0.1", -1, "/", "<null>", "<null>"},
    {"http://0300.0250.1.1./", "http", ":", "192.168.1.1", -1, "/", "<null>", "<null>"},
    {"http://[1:0:0:2::3:0]/", "http", ":", "[1::2:0:0:3:0]", -1, "/", "<null>", "<null>"},
    {"http://[::FFFF:1.2.3.4]:80/", "http", ":", "[::ffff:102:304]", -1, "/", "<null>", "<null>"},
    {"http://[0:0:0:0:0:0:0:1]/", "http", ":", "[::1]", -1, "/", "<null>", "<null>"},
    // international names
    {"https://B\u00dcCHER.example/", "https", ":", "xn--bcher-kva.example", -1, "/", "<null>", "<null>"},
    {"https://stra\u00dfe.example/", "https", ":", "xn--strae-oqa.example", -1, "/", "<null>", "<null>"},
    {"https://%F0%9F%92%A9%2Eexample/", "https", ":", "<fail>", -1, "", "", ""},  // IDNA2008 refuses symbols
    // other schemes
    {"file:///C|/x/../..", "file", ":", "", -1, "/C:/", "<null>", "<null>"},
    {"file://localhost/etc", "file", ":", "", -1, "/etc", "<null>", "<null>"},
    {"mailto:Someone@Example.com?subject=a b", "mailto", ":", "<null>", -1, "Someone@Example.com", "subject=a%20b",
     "<null>"},
    {"foo://Host%41/a b", "foo", ":", "Host%41", -1, "/a%20b", "<null>", "<null>"},
    {"wss://a.test:443/", "wss", ":", "a.test", -1, "/", "<null>", "<null>"},
};

TEST(UrlParse, ComponentsCanonicalise) {
  for (const auto& c : kParsed) {
    const auto url = parse_url(c.input);
    if (std::string_view(c.host) == "<fail>") {
      EXPECT_FALSE(url) << c.input;
      continue;
    }
    ASSERT_TRUE(url) << c.input << ": " << url.error().message;
    EXPECT_EQ(url->scheme, c.scheme) << c.input;
    EXPECT_EQ(url->username + ":" + url->password, c.userinfo) << c.input;
    EXPECT_EQ(url->host.value_or("<null>"), c.host) << c.input;
    EXPECT_EQ(url->port ? int(*url->port) : -1, c.port) << c.input;
    EXPECT_EQ(url->pathname(), c.pathname) << c.input;
    EXPECT_EQ(url->query.value_or("<null>"), c.query) << c.input;
    EXPECT_EQ(url->fragment.value_or("<null>"), c.fragment) << c.input;
  }
}

TEST(UrlParse, RefusesWhatTheParserRefuses) {
  const char* const inputs[] = {
      "",
      "relative/path",
      "//a.test/x",
      "1http://a.test/",
      "https://",
      "https://user@/",
      "https://a b.test/",
      "https://a<b.test/",
      "https://a.test:65536/",
      "https://a.test:1x/",
      "http://1.2.3.256/",
      "http://1.2.3.4.5/",
      "http://a.b.0x/",
      "http://[1::2::3]/",
      "http://[::1/",
      "https://xn--/",
      "https://%zz.test/",
      "https://a%00b.test/",
  };
  for (const char* input : inputs) EXPECT_FALSE(parse_url(input)) << input;
}

TEST(UrlParse, CanonicalPiecesOfPatterns) {
  using namespace weft::http;
  EXPECT_EQ(canonical_pathname("caf\u00e9"), "caf%C3%A9");  // a relative piece stays relative
  EXPECT_EQ(canonical_pathname("/a/./b/../c"), "/a/c");
  EXPECT_EQ(canonical_pathname(".."), "..");  // not a dot segment without the slash before it
  EXPECT_EQ(canonical_search("a b'#"), "a%20b%27%23");
  EXPECT_EQ(canonical_hash("a b`#"), "a%20b%60#");
  EXPECT_EQ(canonical_username("a:b@c"), "a%3Ab%40c");
  EXPECT_EQ(canonical_hostname("B\u00dcCHER.de").value(), "xn--bcher-kva.de");
  EXPECT_FALSE(canonical_hostname("a%2Eb"));  // a "%" never makes it into a host pattern
  EXPECT_EQ(canonical_opaque_pathname("Foo Bar").value(), "Foo Bar");
}

}  // namespace
