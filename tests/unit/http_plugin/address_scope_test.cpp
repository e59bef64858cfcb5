// The HTTP plug-in's scope: allow and deny lists of {"url": pattern} values.
#include <gtest/gtest.h>

#include "net/address_scope.hpp"

namespace {

using weft::CommandScope;
using weft::Json;
using weft::http::AddressScope;
using weft::http::PatternCache;

Json url(const char* pattern) { return {{"url", pattern}}; }

TEST(HttpScope, AdmittedByAnAllowedPatternUnlessADeniedOneMatches) {
  PatternCache patterns;
  CommandScope scope{.allow = {url("https://app.brenox.com/**"), url("https://*.brenox.com/**")},
                     .deny = {url("https://app.brenox.com/admin/*")}};
  AddressScope check = AddressScope::of(scope, patterns);
  EXPECT_TRUE(check.admits("https://app.brenox.com/api/x"));
  EXPECT_TRUE(check.admits("https://files.brenox.com/x"));
  EXPECT_FALSE(check.admits("https://app.brenox.com/admin/users"));
  EXPECT_FALSE(check.admits("https://brenox.com/"));
  EXPECT_FALSE(check.admits("not a url"));
  EXPECT_FALSE(AddressScope::of({}, patterns).admits("https://app.brenox.com/"));  // nothing allowed
}

TEST(HttpScope, MalformedValuesNeverWidenTheScope) {
  PatternCache patterns;
  const Json malformed[] = {url("not a pattern"), url("https://a.test/(("), Json("https://app.brenox.com/**"),
                            Json{{"url", "https://app.brenox.com/**"}, {"other", 1}}, Json{{"url", 5}}};
  for (const Json& value : malformed) {
    // An allowed value that does not parse admits nothing ...
    EXPECT_FALSE(AddressScope::of({.allow = {value}, .deny = {}}, patterns).admits("https://app.brenox.com/"))
        << value.dump();
    // ... and a denied one refuses everything, since what it meant to keep out is unknown.
    CommandScope scope{.allow = {url("https://app.brenox.com/**")}, .deny = {value}};
    EXPECT_FALSE(AddressScope::of(scope, patterns).admits("https://app.brenox.com/")) << value.dump();
  }
}

TEST(HttpScope, EachPatternTextIsCompiledOnce) {
  PatternCache patterns;
  auto first = patterns.get("https://app.brenox.com/**");
  ASSERT_TRUE(first);
  EXPECT_EQ(patterns.get("https://app.brenox.com/**"), first);
  EXPECT_EQ(patterns.get("https://a.test/(("), nullptr);
}

}  // namespace
