#pragma once
// An icon in the system tray with a menu.
//
// On Linux the icon is an application indicator (the StatusNotifierItem protocol, through the
// ayatana-appindicator3 or appindicator3 library, loaded when the first icon is built). The tray host
// draws the icon and the menu and decides what a click does: a left click opens the menu, and the
// program hears only the chosen menu items. Icon events (clicks, hovering) are not reported there.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "weft/assets.hpp"
#include "weft/menu.hpp"
#include "weft/result.hpp"

namespace weft {

class App;

enum class TrayIconEventKind { Click, DoubleClick, Enter, Move, Leave };
enum class MouseButton { Left, Right, Middle };
enum class MouseButtonState { Up, Down };

struct TrayIconEvent {
  TrayIconEventKind kind = TrayIconEventKind::Click;
  // For clicks and double clicks.
  MouseButton button = MouseButton::Left;
  MouseButtonState button_state = MouseButtonState::Up;
};

class TrayIcon;

// Runs on the main thread.
using TrayIconEventHandler = std::function<void(TrayIcon&, const TrayIconEvent&)>;

class TrayIcon {
 public:
  struct Impl;
  explicit TrayIcon(std::unique_ptr<Impl> impl);
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  App& app() const;
  // The identifier the tray host knows the icon by.
  const std::string& id() const;

 private:
  std::unique_ptr<Impl> impl_;
};

class TrayIconBuilder {
 public:
  // 32 x 32 pixels suit every tray host; the pixels are copied.
  TrayIconBuilder& icon(const Icon& icon);
  TrayIconBuilder& tooltip(std::string text);
  TrayIconBuilder& menu(Menu menu);
  // Whether a left click opens the menu. Tray hosts of application indicators always open it, so
  // there the choice has no effect.
  TrayIconBuilder& show_menu_on_left_click(bool show);
  TrayIconBuilder& on_menu_event(MenuEventHandler handler);
  TrayIconBuilder& on_tray_icon_event(TrayIconEventHandler handler);

  // Main thread. Puts the icon into the system tray. The shell keeps it, its menu and its handlers
  // until the process ends; the returned reference is for the caller's own use.
  // Fails when no indicator library can be loaded ("Failed to load ayatana-appindicator3 or
  // appindicator3 dynamic library" and the loader's errors, one per line) or the icon cannot be
  // written for the tray host.
  Result<std::shared_ptr<TrayIcon>> build(App& app);

 private:
  std::vector<std::uint8_t> icon_rgba_;
  std::uint32_t icon_width_ = 0;
  std::uint32_t icon_height_ = 0;
  std::string tooltip_;
  std::optional<Menu> menu_;
  MenuEventHandler on_menu_event_;
  TrayIconEventHandler on_tray_icon_event_;
};

}  // namespace weft
