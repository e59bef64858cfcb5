#include <gtest/gtest.h>

#include <glib.h>

#include "brenox/assets.hpp"
#include "brenox/context.hpp"

namespace {

// The configuration record as a whole is checked against tests/golden/grants.json (print_grants
// prints it; tests/golden/compare.py says how to update it). Here: what the record must hold
// whatever its other values.
TEST(Configuration, UpdaterSettings) {
  const weft::Config config = brenox::configuration();
  const weft::Json& updater = *config.plugin_settings("updater");
  EXPECT_EQ(updater["endpoints"], (weft::Json{"https://app.brenox.com/api/desktop-updates/latest.json"}));
  // The public key: Base64 of a two-line minisign public-key file.
  const std::string pubkey = updater["pubkey"];
  EXPECT_EQ(pubkey.size(), 152u);
  gsize length = 0;
  guchar* decoded = g_base64_decode(pubkey.c_str(), &length);
  const std::string file(reinterpret_cast<char*>(decoded), length);
  g_free(decoded);
  EXPECT_TRUE(file.starts_with("untrusted comment: minisign public key")) << file;
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 2);
}

TEST(Context, PackageInformation) {
  const weft::Context context = brenox::build_application_context(brenox::asset_table());
  EXPECT_EQ(context.package_info.name, "Brenox");
  EXPECT_EQ(context.package_info.version.to_string(), "26.6.0");
  EXPECT_EQ(context.package_info.version.major, 26u);
  EXPECT_EQ(context.package_info.version.minor, 6u);
  EXPECT_EQ(context.package_info.version.patch, 0u);
  EXPECT_TRUE(context.package_info.version.pre.empty() && context.package_info.version.build.empty());
  EXPECT_EQ(context.package_info.authors, "you");
  EXPECT_EQ(context.package_info.description.size(), 11u);
  EXPECT_EQ(context.package_info.internal_name, "app");
}

}  // namespace
