// Native window events turned into page events, and close requests that a page may answer.
//
// Events, each sent to the pages of the window concerned:
//   weft://resize          {width, height}  the client area's new size, physical pixels
//   weft://move            {x, y}           its new position on the screen, physical pixels
//   weft://focus, weft://blur               the window gained or lost the keyboard focus
//   weft://theme-changed   "light"|"dark"   the desktop's theme changed
//   weft://close-requested null             someone asked to close the window (see below)
// and to every page: weft://destroyed {label} once a window is gone.
#include <memory>

#include "app_impl.hpp"
#include "window_extras.hpp"
#include "window_geometry.hpp"
#include "window_theme.hpp"

namespace weft {

namespace {

constexpr const char* kExtrasKey = "weft-window-extras";

using SharedExtras = std::shared_ptr<WindowExtras>;

// Both the window and its webview hold the extras, so that neither signal outlives them.
void hold(GObject* object, const SharedExtras& extras) {
  g_object_set_data_full(object, kExtrasKey, new SharedExtras(extras),
                         [](gpointer data) { delete static_cast<SharedExtras*>(data); });
}

void report_geometry(WindowExtras& extras) {
  const PixelSize size = inner_size(extras.window);
  const PixelPoint position = inner_position(extras.window);
  if (extras.reported_size != size) {
    extras.reported_size = size;
    extras.app->emit_to(extras.label, "weft://resize", size.to_json());
  }
  if (extras.reported_position != position) {
    extras.reported_position = position;
    extras.app->emit_to(extras.label, "weft://move", position.to_json());
  }
}

gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer data) {
  report_geometry(*static_cast<WindowExtras*>(data));
  return GDK_EVENT_PROPAGATE;
}

void on_active_changed(GObject*, GParamSpec*, gpointer data) {
  auto& extras = *static_cast<WindowExtras*>(data);
  const bool active = gtk_window_is_active(extras.window);
  extras.app->emit_to(extras.label, active ? "weft://focus" : "weft://blur", nullptr);
}

void on_theme_changed(GObject*, GParamSpec*, gpointer window) {
  WindowExtras* extras = window_extras(GTK_WINDOW(window));
  if (!extras || extras->theme) return;
  const std::string theme = desktop_theme();
  if (extras->reported_theme == theme) return;
  extras->reported_theme = theme;
  extras->app->emit_to(extras->label, "weft://theme-changed", theme);
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto& extras = *static_cast<WindowExtras*>(data);
  if (!extras.closable) return GDK_EVENT_STOP;
  return page_takes_close_request(extras) ? GDK_EVENT_STOP : GDK_EVENT_PROPAGATE;
}

// The listeners and resources of a page end with it: a new document starts without any, so a close
// request is not held for a page that is gone.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto& extras = *static_cast<WindowExtras*>(data);
  if (event == WEBKIT_LOAD_COMMITTED) impl_of(*extras.app).bridge->page_replaced(extras.label);
}

void on_destroy(GtkWidget*, gpointer data) {
  auto& extras = *static_cast<WindowExtras*>(data);
  extras.app->emit("weft://destroyed", {{"label", extras.label}});
}

}  // namespace

WindowExtras* window_extras(GtkWindow* window) {
  auto* held = static_cast<SharedExtras*>(g_object_get_data(G_OBJECT(window), kExtrasKey));
  return held ? held->get() : nullptr;
}

bool page_takes_close_request(WindowExtras& extras) {
  if (!extras.app->has_listener(kCloseRequested, extras.label)) return false;
  extras.app->emit_to(extras.label, kCloseRequested, nullptr);
  return true;
}

void watch_window(App& app, Window& window) {
  const SharedExtras& extras = window_state(window);
  for (const WindowConfig& config : app.config().app.windows)
    if (config.label == window.label()) extras->remember(config);
  extras->reported_theme = desktop_theme();
  hold(G_OBJECT(extras->window), extras);
  hold(G_OBJECT(extras->webview), extras);

  WindowExtras* data = extras.get();
  g_signal_connect(extras->window, "configure-event", G_CALLBACK(on_configure), data);
  g_signal_connect(extras->window, "notify::is-active", G_CALLBACK(on_active_changed), data);
  g_signal_connect(extras->window, "delete-event", G_CALLBACK(on_delete), data);
  g_signal_connect(extras->window, "destroy", G_CALLBACK(on_destroy), data);
  g_signal_connect(extras->webview, "load-changed", G_CALLBACK(on_load_changed), data);
  GtkSettings* settings = gtk_settings_get_default();
  for (const char* property : {"notify::gtk-theme-name", "notify::gtk-application-prefer-dark-theme"})
    g_signal_connect_object(settings, property, G_CALLBACK(on_theme_changed), extras->window, GConnectFlags{});
  set_up_window_frame(*data);
}

}  // namespace weft
