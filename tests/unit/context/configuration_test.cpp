#include <gtest/gtest.h>

#include <glib.h>

#include "brenox/assets.hpp"
#include "brenox/context.hpp"

namespace {

TEST(Configuration, PackageIdentityAndMainWindow) {
  const weft::Config config = brenox::configuration();
  EXPECT_EQ(config.product_name, "Brenox");
  EXPECT_EQ(config.version, "26.6.0");
  EXPECT_EQ(config.identifier, "com.brenox.app");
  ASSERT_EQ(config.app.windows.size(), 1u);
  const weft::WindowConfig& main = config.app.windows[0];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(main.title, "Brenox");
  EXPECT_EQ(main.width, 1200);
  EXPECT_EQ(main.height, 800);
  EXPECT_EQ(main.min_width, 800);
  EXPECT_EQ(main.min_height, 600);
  EXPECT_FALSE(main.max_width || main.max_height || main.x || main.y);
  EXPECT_FALSE(main.decorations);
  EXPECT_FALSE(main.drag_drop_enabled);
  EXPECT_TRUE(main.create && main.visible && main.focus && main.resizable && main.closable);
  EXPECT_FALSE(main.center || main.fullscreen || main.maximized || main.always_on_top);
}

TEST(Configuration, SecurityAndBuildSections) {
  const weft::Config config = brenox::configuration();
  EXPECT_FALSE(config.app.security.csp || config.app.security.dev_csp);
  EXPECT_FALSE(config.app.security.asset_protocol_enabled);
  EXPECT_TRUE(config.app.security.asset_protocol_scope.empty());
  EXPECT_FALSE(config.app.with_global_script_object);
  EXPECT_EQ(config.build.dev_url, "http://localhost:5173/");
  EXPECT_EQ(config.build.frontend_dist, "../build");
  EXPECT_EQ(config.bundle.icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                           "icons/128x128@2x.png", "icons/icon.icns",
                                                           "icons/icon.ico"}));
}

TEST(Configuration, ExactlyThreePluginSettings) {
  const weft::Config config = brenox::configuration();
  EXPECT_EQ(config.plugins.size(), 3u);
  EXPECT_EQ(*config.plugin_settings("deep-link"), (weft::Json{{"desktop", {{"schemes", {"brenox"}}}}}));
  EXPECT_EQ(*config.plugin_settings("shell"), (weft::Json{{"open", true}}));
  for (const char* other : {"http", "fs", "dialog", "process", "single-instance", "window-state", "notification"})
    EXPECT_EQ(config.plugin_settings(other), nullptr) << other;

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
