// Window options as pages send them: the camelCase keys of a window entry.
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "weft/config.hpp"

namespace weft {

namespace {

using Field = std::variant<std::string WindowConfig::*, std::optional<std::string> WindowConfig::*,
                           double WindowConfig::*, std::optional<double> WindowConfig::*, bool WindowConfig::*>;

struct Option {
  std::string_view key;
  Field field;
};

// Every option a window entry can carry here; keys of other platforms' settings are not listed and
// so ignored. Sizes must be positive, positions may be anything finite.
const Option kOptions[] = {
    {"label", &WindowConfig::label},
    {"url", &WindowConfig::url},
    {"title", &WindowConfig::title},
    {"width", &WindowConfig::width},
    {"height", &WindowConfig::height},
    {"minWidth", &WindowConfig::min_width},
    {"minHeight", &WindowConfig::min_height},
    {"maxWidth", &WindowConfig::max_width},
    {"maxHeight", &WindowConfig::max_height},
    {"x", &WindowConfig::x},
    {"y", &WindowConfig::y},
    {"center", &WindowConfig::center},
    {"decorations", &WindowConfig::decorations},
    {"dragDropEnabled", &WindowConfig::drag_drop_enabled},
    {"create", &WindowConfig::create},
    {"visible", &WindowConfig::visible},
    {"focus", &WindowConfig::focus},
    {"focusable", &WindowConfig::focusable},
    {"resizable", &WindowConfig::resizable},
    {"maximizable", &WindowConfig::maximizable},
    {"minimizable", &WindowConfig::minimizable},
    {"closable", &WindowConfig::closable},
    {"shadow", &WindowConfig::shadow},
    {"fullscreen", &WindowConfig::fullscreen},
    {"maximized", &WindowConfig::maximized},
    {"transparent", &WindowConfig::transparent},
    {"alwaysOnTop", &WindowConfig::always_on_top},
    {"alwaysOnBottom", &WindowConfig::always_on_bottom},
    {"visibleOnAllWorkspaces", &WindowConfig::visible_on_all_workspaces},
    {"contentProtected", &WindowConfig::content_protected},
    {"skipTaskbar", &WindowConfig::skip_taskbar},
    {"incognito", &WindowConfig::incognito},
    {"zoomHotkeysEnabled", &WindowConfig::zoom_hotkeys_enabled},
    {"devtools", &WindowConfig::devtools},
    {"userAgent", &WindowConfig::user_agent},
    {"backgroundColor", &WindowConfig::background_color},
    {"theme", &WindowConfig::theme},
};

bool is_size_key(std::string_view key) {
  for (std::string_view size : {"width", "height", "minWidth", "minHeight", "maxWidth", "maxHeight"})
    if (key == size) return true;
  return false;
}

Result<double> number(std::string_view key, const Json& value) {
  if (!value.is_number()) return fail("window option " + std::string(key) + " must be a number");
  const double number = value.get<double>();
  if (!std::isfinite(number)) return fail("window option " + std::string(key) + " must be finite");
  if (is_size_key(key) && number <= 0) return fail("window option " + std::string(key) + " must be positive");
  return number;
}

Result<std::string> text(std::string_view key, const Json& value) {
  if (!value.is_string()) return fail("window option " + std::string(key) + " must be a text");
  return value.get<std::string>();
}

// Reads one option into the record; null leaves an optional field empty.
Result<void> read(WindowConfig& config, const Option& option, const Json& value) {
  const std::string key(option.key);
  return std::visit(
      [&](auto member) -> Result<void> {
        using Member = std::remove_reference_t<decltype(config.*member)>;
        if constexpr (std::is_same_v<Member, bool>) {
          if (!value.is_boolean()) return fail("window option " + key + " must be true or false");
          config.*member = value.get<bool>();
        } else if constexpr (std::is_same_v<Member, double>) {
          auto read = number(key, value);
          if (!read) return std::unexpected(read.error());
          config.*member = *read;
        } else if constexpr (std::is_same_v<Member, std::optional<double>>) {
          if (value.is_null()) return {};
          auto read = number(key, value);
          if (!read) return std::unexpected(read.error());
          config.*member = *read;
        } else if constexpr (std::is_same_v<Member, std::string>) {
          auto read = text(key, value);
          if (!read) return std::unexpected(read.error());
          config.*member = std::move(*read);
        } else {
          if (value.is_null()) return {};
          auto read = text(key, value);
          if (!read) return std::unexpected(read.error());
          config.*member = std::move(*read);
        }
        return {};
      },
      option.field);
}

}  // namespace

Result<WindowConfig> WindowConfig::from_json(const Json& options) {
  if (!options.is_object()) return fail("window options must be an object");
  WindowConfig config;
  for (const Option& option : kOptions) {
    auto found = options.find(option.key);
    if (found == options.end()) continue;
    if (auto ok = read(config, option, *found); !ok) return std::unexpected(ok.error());
  }
  if (config.theme && *config.theme != "light" && *config.theme != "dark")
    return fail("window option theme must be \"light\" or \"dark\"");
  if (config.min_width && config.max_width && *config.min_width > *config.max_width)
    return fail("window option minWidth is larger than maxWidth");
  if (config.min_height && config.max_height && *config.min_height > *config.max_height)
    return fail("window option minHeight is larger than maxHeight");
  return config;
}

}  // namespace weft
