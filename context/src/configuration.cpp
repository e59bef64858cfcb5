#include "brenox/build_settings.hpp"
#include "brenox/context.hpp"

namespace brenox {

namespace {

weft::WindowConfig main_window() {
  weft::WindowConfig window;
  window.label = "main";
  window.url = "index.html";
  window.title = kProductName;
  window.width = 1200;
  window.height = 800;
  window.min_width = 800;
  window.min_height = 600;
  window.decorations = false;
  window.drag_drop_enabled = false;
  return window;
}

std::map<std::string, weft::Json> plugin_settings() {
  std::map<std::string, weft::Json> plugins;
  plugins["deep-link"] = {{"desktop", {{"schemes", {"brenox"}}}}};
  plugins["shell"] = {{"open", true}};
  plugins["updater"] = {
      {"endpoints", {std::string("https://") + build::kAppHost + "/api/desktop-updates/latest.json"}},
      {"pubkey", build::kUpdaterPubkey},
  };
  return plugins;
}

}  // namespace

weft::Config configuration() {
  weft::Config config;
  config.product_name = kProductName;
  config.version = kVersion;
  config.identifier = kIdentifier;
  config.app.windows.push_back(main_window());
  config.app.with_global_script_object = false;
  config.build.dev_url = "http://localhost:5173/";
  config.build.frontend_dist = "../build";
  config.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                         "icons/icon.ico"};
  config.plugins = plugin_settings();
  return config;
}

}  // namespace brenox
