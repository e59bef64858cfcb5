#pragma once
// The configuration record the shell starts from, and the package information derived from it.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "weft/json.hpp"
#include "weft/result.hpp"

namespace weft {

// Options of one window. The same keys (camelCase in JSON) name the options with which pages
// open further windows; every field not set keeps the default below.
struct WindowConfig {
  std::string label = "main";
  std::string url = "index.html";
  std::string title = "weft";
  double width = 800;
  double height = 600;
  std::optional<double> min_width, min_height, max_width, max_height;
  std::optional<double> x, y;
  bool center = false;
  bool decorations = true;
  bool drag_drop_enabled = true;
  bool create = true;
  bool visible = true;
  bool focus = true;
  bool focusable = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool shadow = true;
  bool fullscreen = false;
  bool maximized = false;
  bool transparent = false;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  bool incognito = false;
  bool zoom_hotkeys_enabled = false;
  bool devtools = false;
  std::optional<std::string> user_agent;
  std::optional<std::string> background_color;
  std::optional<std::string> theme;  // "light" or "dark"; none follows the desktop

  // Reads the options of a page's request (unknown keys are ignored, wrong types are errors).
  static Result<WindowConfig> from_json(const Json& options);
};

struct SecurityConfig {
  std::optional<std::string> csp;
  std::optional<std::string> dev_csp;
  bool asset_protocol_enabled = false;
  std::vector<std::string> asset_protocol_scope;
  bool freeze_prototype = false;
};

struct AppConfig {
  std::vector<WindowConfig> windows;
  SecurityConfig security;
  bool with_global_script_object = false;
};

struct BuildConfig {
  std::string dev_url;        // development server address
  std::string frontend_dist;  // directory of the built web client
};

struct BundleConfig {
  std::vector<std::string> icons;
};

struct Config {
  std::string product_name;
  std::string version;
  std::string identifier;
  AppConfig app;
  BuildConfig build;
  BundleConfig bundle;
  std::map<std::string, Json> plugins;  // plug-in name -> its settings

  // The settings of one plug-in, or null when the map has none.
  const Json* plugin_settings(const std::string& name) const;
};

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre;    // pre-release part, empty when none
  std::string build;  // build metadata, empty when none

  static Result<SemVer> parse(std::string_view text);
  std::string to_string() const;
  // Precedence as semantic versioning orders it (build metadata ignored).
  friend int compare(const SemVer& a, const SemVer& b);
  friend bool operator==(const SemVer& a, const SemVer& b) { return compare(a, b) == 0; }
  friend bool operator<(const SemVer& a, const SemVer& b) { return compare(a, b) < 0; }
  friend bool operator>(const SemVer& a, const SemVer& b) { return compare(a, b) > 0; }
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string internal_name;  // the package name of the build
};

}  // namespace weft
