#include "updater/feed.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "updater/address.hpp"
#include "updater/settings.hpp"
#include "updater_test_support.hpp"
#include "weft/json.hpp"

namespace {

using namespace updater_test;
using weft::Json;
using weft::SemVer;
using weft::updater::UpdateFeed;

constexpr const char* kPackageUrl = "https://app.example.com/dl/brenox-27.0.0-linux-x86_64.tar.gz?token=1#x";

Json sample_feed() {
  return Json{{"version", "27.0.0"},
              {"notes", "Faster start"},
              {"pub_date", "2026-07-01T12:00:00Z"},
              {"platforms",
               {{"linux-x86_64", {{"url", kPackageUrl}, {"signature", base64(kSampleSignature)}}},
                {"linux-aarch64",
                 {{"url", "https://app.example.com/dl/brenox-27.0.0-linux-aarch64.tar.gz"},
                  {"signature", std::string(kSampleSignature)}}}}}};
}

TEST(UpdateFeed, ParsesAFeedWithBothSignatureForms) {
  auto feed = UpdateFeed::parse(sample_feed().dump());
  ASSERT_TRUE(feed) << feed.error().message;
  EXPECT_EQ(feed->version.to_string(), "27.0.0");
  EXPECT_EQ(feed->notes, "Faster start");
  EXPECT_EQ(feed->pub_date, "2026-07-01T12:00:00Z");
  ASSERT_EQ(feed->platforms.size(), 2u);
  const auto& x86 = feed->platforms.at("linux-x86_64");
  const auto& arm = feed->platforms.at("linux-aarch64");
  EXPECT_EQ(x86.url, kPackageUrl);
  EXPECT_EQ(x86.signature.trusted_comment, "timestamp:1797507639\tfile:f.txt\thashed");
  EXPECT_EQ(x86.signature.signature, arm.signature.signature);

  Json minimal = sample_feed();
  minimal.erase("notes");
  minimal["pub_date"] = nullptr;
  auto without_extras = UpdateFeed::parse(minimal.dump());
  ASSERT_TRUE(without_extras) << without_extras.error().message;
  EXPECT_EQ(without_extras->notes, "");
  EXPECT_EQ(without_extras->pub_date, "");
}

TEST(UpdateFeed, RefusesMalformedFeeds) {
  using Edit = std::function<void(Json&)>;
  auto x86 = [](Json& feed) -> Json& { return feed["platforms"]["linux-x86_64"]; };
  const std::pair<Edit, std::string> cases[] = {
      {[](Json& f) { f = Json::array(); }, "not a JSON object"},
      {[](Json& f) { f.erase("version"); }, "\"version\" must be a text"},
      {[](Json& f) { f["version"] = 27; }, "\"version\" must be a text"},
      {[](Json& f) { f["version"] = "v27.0.0"; }, "\"v27.0.0\" is not a semantic version"},
      {[](Json& f) { f["notes"] = Json::array(); }, "\"notes\" must be a text"},
      {[](Json& f) { f["pub_date"] = 5; }, "\"pub_date\" must be a text"},
      {[](Json& f) { f.erase("platforms"); }, "\"platforms\" must be an object"},
      {[&](Json& f) { x86(f) = "https://x/y"; }, "platform \"linux-x86_64\": must be an object"},
      {[&](Json& f) { x86(f).erase("url"); }, "platform \"linux-x86_64\": \"url\" must be a text"},
      {[&](Json& f) { x86(f).erase("signature"); }, "platform \"linux-x86_64\": \"signature\" must be a text"},
      {[&](Json& f) { x86(f)["url"] = "http://app.example.com/brenox.tar.gz"; }, "is not an https address"},
      {[&](Json& f) { x86(f)["url"] = "https://app.example.com/dl/"; }, "names no file"},
      {[&](Json& f) { x86(f)["signature"] = "not a signature"; }, "malformed signature file: neither its text"},
      {[&](Json& f) { x86(f)["signature"] = base64(kSampleSignature.substr(0, 100)); }, "expected four lines"},
  };
  for (const auto& [edit, expected] : cases) {
    Json feed = sample_feed();
    edit(feed);
    auto parsed = UpdateFeed::parse(feed.dump());
    ASSERT_FALSE(parsed) << feed.dump();
    EXPECT_EQ(parsed.error().message.rfind("invalid update feed: ", 0), 0u) << parsed.error().message;
    EXPECT_NE(parsed.error().message.find(expected), std::string::npos) << parsed.error().message;
  }
  EXPECT_EQ(UpdateFeed::parse("{\"version\":").error().message, "invalid update feed: not JSON");
}

TEST(UpdateFeed, OffersAnUpdateOnlyForAGreaterVersion) {
  const std::pair<const char*, bool> cases[] = {
      {"26.6.1", true},          {"27.0.0-beta.1", true}, {"26.6.0", false},
      {"26.6.0+build.5", false}, {"26.6.0-rc.1", false},  {"26.5.9", false},
  };
  const auto running = SemVer::parse("26.6.0").value();
  for (const auto& [version, offered] : cases) {
    Json json = sample_feed();
    json["version"] = version;
    auto feed = UpdateFeed::parse(json.dump()).value();
    auto update = weft::updater::find_update(feed, running, "linux-x86_64");
    ASSERT_TRUE(update) << version << ": " << update.error().message;
    ASSERT_EQ(update->has_value(), offered) << version;
    if (offered) {
      EXPECT_EQ((*update)->version.to_string(), version);
      EXPECT_EQ((*update)->url, kPackageUrl);
      EXPECT_EQ((*update)->file_name, "brenox-27.0.0-linux-x86_64.tar.gz");
      EXPECT_EQ((*update)->notes, "Faster start");
    }
  }
  auto feed = UpdateFeed::parse(sample_feed().dump()).value();
  auto missing = weft::updater::find_update(feed, running, "linux-riscv64");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "version 27.0.0 offers no package for linux-riscv64");
  EXPECT_EQ(weft::updater::current_target().substr(0, 6), "linux-");
}

TEST(UpdaterAddress, AllowsHttpsAndLoopbackHttpOnly) {
  const std::pair<const char*, bool> cases[] = {
      {"https://app.example.com/api/desktop-updates/latest.json", true},
      {"HTTPS://app.example.com/x", true},
      {"http://127.0.0.1:8080/latest.json", true},
      {"http://localhost/latest.json", true},
      {"http://[::1]:9000/x", true},
      {"http://app.example.com/latest.json", false},
      {"http://localhost@evil.example.com/x", false},
      {"http://127.0.0.1.evil.example.com/x", false},
      {"file:///etc/passwd", false},
      {"ftp://app.example.com/x", false},
      {"https:///x", false},
      {"app.example.com/x", false},
  };
  for (const auto& [url, allowed] : cases)
    EXPECT_EQ(weft::updater::check_download_address(url).has_value(), allowed) << url;

  EXPECT_EQ(weft::updater::file_name_of("https://h/a/b.tar.gz?x=/y#z"), "b.tar.gz");
  EXPECT_EQ(weft::updater::file_name_of("https://h/b.tar.gz"), "b.tar.gz");
  EXPECT_EQ(weft::updater::file_name_of("https://h/a/"), "");
  EXPECT_EQ(weft::updater::file_name_of("https://h"), "");
  EXPECT_EQ(weft::updater::file_name_of("https://h?x=/y"), "");
}

TEST(UpdaterSettings, ReadsEndpointsAndTheBase64PublicKey) {
  using weft::updater::UpdaterSettings;
  const std::string endpoint = "https://app.example.com/api/desktop-updates/latest.json";
  Json good{{"endpoints", {endpoint}}, {"pubkey", base64(kSamplePublicKey)}};
  auto settings = UpdaterSettings::from_json(&good);
  ASSERT_TRUE(settings) << settings.error().message;
  EXPECT_EQ(settings->endpoints, std::vector<std::string>{endpoint});
  EXPECT_EQ(weft::updater::key_id_text(settings->public_key.key_id), "59C0A4FA82D304D1");

  const std::pair<Json, std::string> cases[] = {
      {Json{{"pubkey", base64(kSamplePublicKey)}}, "\"endpoints\" must be a non-empty list"},
      {Json{{"endpoints", Json::array()}, {"pubkey", base64(kSamplePublicKey)}}, "\"endpoints\" must be"},
      {Json{{"endpoints", {42}}, {"pubkey", base64(kSamplePublicKey)}}, "\"endpoints\" must be"},
      {Json{{"endpoints", {"http://app.example.com/x"}}, {"pubkey", base64(kSamplePublicKey)}}, "not an https"},
      {Json{{"endpoints", {endpoint}}}, "\"pubkey\" must be a text"},
      {Json{{"endpoints", {endpoint}}, {"pubkey", "bm9wZQ=="}}, "malformed public key"},
  };
  for (const auto& [json, expected] : cases) {
    auto refused = UpdaterSettings::from_json(&json);
    ASSERT_FALSE(refused) << json.dump();
    EXPECT_NE(refused.error().message.find(expected), std::string::npos) << refused.error().message;
  }
  EXPECT_EQ(UpdaterSettings::from_json(nullptr).error().message, "updater settings: missing");
}

}  // namespace
