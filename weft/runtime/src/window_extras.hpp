#pragma once
// The one record of a window: its application, label, native window and webview, and what the
// window family keeps beside GTK's own state: the options GTK has no flag for, the last mouse press
// in the webview (for dragging), and what was last reported to the pages. Shared by the Window, the
// GtkWindow and its webview, so it lives as long as the longest of them (main thread only).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>

#include "weft/commands.hpp"
#include "weft/config.hpp"
#include "weft/result.hpp"
#include "window_geometry.hpp"

namespace weft {

class App;
class Window;

struct WindowExtras {
  App* app = nullptr;
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* webview = nullptr;

  // Options as the window was created with them.
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool always_on_top = false;
  std::optional<std::string> theme;

  GdkEvent* last_press = nullptr;    // owned copy, or null
  GdkCursor* page_cursor = nullptr;  // the page's cursor while a resize cursor shows instead
  bool on_resize_border = false;

  std::optional<PixelSize> reported_size;
  std::optional<PixelPoint> reported_position;
  std::string reported_theme;

  ~WindowExtras();
  void remember(const WindowConfig& config);
};

// The extras of a watched window; null for a window that is not (or no longer) watched.
WindowExtras* window_extras(GtkWindow* window);
// The record of a window.
const std::shared_ptr<WindowExtras>& window_state(const Window& window);

// The window a command acts on: the one named by the text argument "label", else the caller's.
Result<Window*> target_window(App& app, const Invocation& call);

// The event a page listens to for close requests of its window.
inline constexpr const char* kCloseRequested = "weft://close-requested";

// A close request (from the window system or the close command): handed to the page when it listens
// for close requests, else granted. True when the page took it and the window stays.
bool page_takes_close_request(WindowExtras& extras);

// Sets up the drag-region page script, the mouse-press record and the resize borders of a window.
void set_up_window_frame(WindowExtras& extras);
// Starts moving the window with the mouse, if the main button is still down from its last press in
// the webview.
Result<void> start_move_drag(WindowExtras& extras);

}  // namespace weft
