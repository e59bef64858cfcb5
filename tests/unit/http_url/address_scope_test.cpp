// The HTTP plug-in's address check: the two patterns of the program's capability against the addresses the
// web client may (and must not) fetch.
#include <gtest/gtest.h>

#include "net/url_pattern.hpp"

namespace {

using weft::http::UrlPattern;

struct AddressCase {
  const char* address;
  bool app_host;   // admitted by "https://app.brenox.com/**"
  bool subdomain;  // admitted by "https://*.brenox.com/**"
};

const AddressCase kAddresses[] = {
    // the application host over https, with anything after the host
    {"https://app.brenox.com/", true, true},
    {"https://app.brenox.com", true, true},
    {"https://app.brenox.com/api/v1/items?x=1&y=2#top", true, true},
    {"https://app.brenox.com:443/api", true, true},       // the default port is no port
    {"https://user:secret@app.brenox.com/", true, true},  // user info is not part of the pattern
    {"  https://app.brenox.com/\n", true, true},          // surrounding white space is stripped
    {"https://app.brenox\t.com/", true, true},            // tabs and newlines are removed
    // upper case, encodings and IDNA mappings that canonicalise to the application host
    {"HTTPS://APP.Brenox.COM/X", true, true},
    {"https://app%2Ebrenox.com/", true, true},
    {"https://%61pp.brenox.com/", true, true},
    {"https://\uFF41\uFF50\uFF50.brenox.com/", true, true},  // full-width letters
    {"https://app\u3002brenox\u3002com/", true, true},       // ideographic full stops
    // percent-encoded and non-ASCII paths, dot segments, backslashes
    {"https://app.brenox.com/caf%C3%A9/a%20b", true, true},
    {"https://app.brenox.com/caf\u00e9/a b", true, true},
    {"https://app.brenox.com/a/../../b/./c", true, true},
    {"https:\\\\app.brenox.com\\x", true, true},
    // every subdomain of the product domain
    {"https://x.brenox.com/", false, true},
    {"https://a.b.c.brenox.com/deep/path", false, true},
    {"https://b\u00fccher.brenox.com/", false, true},
    {"https://xn--bcher-kva.brenox.com/", false, true},
    {"https://\u0430pp.brenox.com/", false, true},  // a Cyrillic look-alike is still a subdomain
    // refused: other schemes, hosts, ports
    {"http://app.brenox.com/", false, false},
    {"wss://app.brenox.com/", false, false},
    {"https://evil.test/", false, false},
    {"https://brenox.com/", false, false},  // the bare product domain
    {"https://app.brenox.com:8443/", false, false},
    {"https://x.brenox.com:8443/", false, false},
    // refused: look-alikes
    {"https://brenox.com.evil.test/", false, false},
    {"https://app.brenox.com.evil.test/", false, false},
    {"https://app.brenox.com@evil.test/", false, false},
    {"https://appbrenox.com/", false, false},
    {"https://xbrenox.com/", false, false},
    {"https://evil.test/https://app.brenox.com/", false, false},
    {"https://evil.test/?https://app.brenox.com/", false, false},
    {"https://evil.test#.brenox.com", false, false},
    // a trailing dot is kept, so the host differs from the pattern's
    {"https://app.brenox.com./", false, false},
    {"https://x.brenox.com./", false, false},
    // not an absolute address at all
    {"/api/v1", false, false},
    {"app.brenox.com/x", false, false},
    {"https://", false, false},
    {"https://app.brenox.com:99999/", false, false},
    {"https://app.brenox.com%2F@evil.test/", false, false},
    {"https://xn--zz.brenox.com/", false, false},  // broken Punycode
};

TEST(AddressScope, ProgramPatternsAdmitExactlyTheirHosts) {
  const auto app = UrlPattern::parse("https://app.brenox.com/**");
  const auto subdomains = UrlPattern::parse("https://*.brenox.com/**");
  ASSERT_TRUE(app && subdomains);
  for (const auto& c : kAddresses) {
    EXPECT_EQ(app->matches(c.address), c.app_host) << c.address;
    EXPECT_EQ(subdomains->matches(c.address), c.subdomain) << c.address;
  }
}

TEST(AddressScope, UnmentionedQueryAndFragmentMatchAnything) {
  // The constructor string leaves search and hash out, so they are wildcards.
  const auto app = UrlPattern::parse("https://app.brenox.com/**");
  ASSERT_TRUE(app);
  const auto result = app->exec("https://app.brenox.com/a?q=%20x#frag");
  ASSERT_TRUE(result);
  const auto& search = (*result)[static_cast<std::size_t>(weft::http::UrlComponent::search)];
  EXPECT_EQ(search.input, "q=%20x");
  ASSERT_EQ(search.groups.size(), 1u);
  EXPECT_EQ(search.groups[0].second, "q=%20x");

  // Written out, an empty query only matches an address without one; the fragment stays a wildcard.
  const auto no_query = UrlPattern::parse("https://app.brenox.com/a?");
  ASSERT_TRUE(no_query);
  EXPECT_TRUE(no_query->matches("https://app.brenox.com/a#frag"));
  EXPECT_TRUE(no_query->matches("https://app.brenox.com/a?"));
  EXPECT_FALSE(no_query->matches("https://app.brenox.com/a?q"));
}

}  // namespace
