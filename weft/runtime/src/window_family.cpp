// The window command family: reading a window's state and geometry, and what the frame of a
// frameless window needs to change it. Each command acts on the calling window, or on the window
// named by the text argument "label". Positions and sizes are physical pixels.
#include <functional>
#include <optional>

#include "app_impl.hpp"
#include "window_extras.hpp"
#include "window_geometry.hpp"
#include "window_theme.hpp"

namespace weft {

namespace {

using Action = std::function<Result<Json>(App&, Window&, WindowExtras&, const Json& args)>;

void add(App& app, std::string command, Action action) {
  app.register_command("window", std::move(command), RunOn::Main, [action](App& app, Invocation call) {
    auto window = target_window(app, call);
    if (!window) return call.reply.error(window.error().message);
    WindowExtras* extras = window_extras((*window)->gtk_window());
    if (!extras) return call.reply.error("window " + (*window)->label() + " is not ready");
    auto answer = action(app, **window, *extras, call.args);
    if (!answer) return call.reply.error(answer.error().message);
    call.reply.ok(std::move(*answer));
  });
}

// A command that only reads the GTK window.
void add_reader(App& app, std::string command, std::function<Json(GtkWindow*, WindowExtras&)> read) {
  add(app, std::move(command), [read](App&, Window& window, WindowExtras& extras, const Json&) -> Result<Json> {
    return read(window.gtk_window(), extras);
  });
}

// A command that changes the window and answers null.
void add_action(App& app, std::string command, std::function<Result<void>(Window&, WindowExtras&, const Json&)> act) {
  add(app, std::move(command), [act](App&, Window& window, WindowExtras& extras, const Json& args) -> Result<Json> {
    if (auto done = act(window, extras, args); !done) return std::unexpected(done.error());
    return nullptr;
  });
}

GdkWindowState native_state(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk ? gdk_window_get_state(gdk) : GdkWindowState{};
}

bool is_maximized(GtkWindow* window) { return gtk_window_is_maximized(window); }

Result<void> maximize(Window& window, WindowExtras& extras, bool on) {
  if (on && !extras.maximizable) return fail("window " + window.label() + " cannot be maximised");
  if (on)
    gtk_window_maximize(window.gtk_window());
  else
    gtk_window_unmaximize(window.gtk_window());
  return {};
}

// Destroying may end the process (with the last window): it runs once this call's answer is out.
void destroy_soon(App& app, std::string label) {
  struct Pending {
    App* app;
    std::string label;
  };
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* pending = static_cast<Pending*>(data);
        if (Window* window = pending->app->window(pending->label)) window->destroy();
        return G_SOURCE_REMOVE;
      },
      new Pending{&app, std::move(label)}, [](gpointer data) { delete static_cast<Pending*>(data); });
}

// A whole number of pixels from a page's argument.
std::optional<int> pixel(const Json& value) {
  if (!value.is_number()) return std::nullopt;
  const double number = value.get<double>();
  if (!(number >= G_MININT32 && number <= G_MAXINT32)) return std::nullopt;
  return static_cast<int>(number);
}

void register_readers(App& app) {
  const auto flag = [&app](std::string command, std::function<bool(GtkWindow*, WindowExtras&)> test) {
    add_reader(app, std::move(command), [test](GtkWindow* w, WindowExtras& e) { return Json(test(w, e)); });
  };
  flag("is_fullscreen", [](GtkWindow* w, WindowExtras&) { return native_state(w) & GDK_WINDOW_STATE_FULLSCREEN; });
  flag("is_minimized", [](GtkWindow* w, WindowExtras&) { return native_state(w) & GDK_WINDOW_STATE_ICONIFIED; });
  flag("is_maximized", [](GtkWindow* w, WindowExtras&) { return is_maximized(w); });
  flag("is_focused", [](GtkWindow* w, WindowExtras&) { return gtk_window_is_active(w); });
  flag("is_decorated", [](GtkWindow* w, WindowExtras&) { return gtk_window_get_decorated(w); });
  flag("is_resizable", [](GtkWindow* w, WindowExtras&) { return gtk_window_get_resizable(w); });
  flag("is_maximizable", [](GtkWindow*, WindowExtras& e) { return e.maximizable; });
  flag("is_minimizable", [](GtkWindow*, WindowExtras& e) { return e.minimizable; });
  flag("is_closable", [](GtkWindow*, WindowExtras& e) { return e.closable; });
  flag("is_visible", [](GtkWindow* w, WindowExtras&) { return gtk_widget_get_visible(GTK_WIDGET(w)); });
  flag("is_enabled", [](GtkWindow* w, WindowExtras&) { return gtk_widget_get_sensitive(GTK_WIDGET(w)); });
  flag("is_always_on_top",
       [](GtkWindow* w, WindowExtras& e) { return e.always_on_top || (native_state(w) & GDK_WINDOW_STATE_ABOVE); });

  add_reader(app, "inner_position", [](GtkWindow* w, WindowExtras&) { return inner_position(w).to_json(); });
  add_reader(app, "outer_position", [](GtkWindow* w, WindowExtras&) { return outer_position(w).to_json(); });
  add_reader(app, "inner_size", [](GtkWindow* w, WindowExtras&) { return inner_size(w).to_json(); });
  add_reader(app, "outer_size", [](GtkWindow* w, WindowExtras&) { return outer_size(w).to_json(); });
  add_reader(app, "scale_factor", [](GtkWindow* w, WindowExtras&) { return Json(scale_factor(w)); });
  add_reader(app, "cursor_position", [](GtkWindow* w, WindowExtras&) { return cursor_position(w).to_json(); });
  add_reader(app, "title", [](GtkWindow* w, WindowExtras&) {
    const char* title = gtk_window_get_title(w);
    return Json(title ? title : "");
  });
  add_reader(app, "theme", [](GtkWindow*, WindowExtras& e) { return Json(e.theme.value_or(desktop_theme())); });

  add_reader(app, "current_monitor", [](GtkWindow* w, WindowExtras&) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w));
    return monitor_json(gdk ? gdk_display_get_monitor_at_window(display, gdk) : nullptr);
  });
  add_reader(app, "primary_monitor", [](GtkWindow* w, WindowExtras&) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w));
    return monitor_json(gdk_display_get_primary_monitor(display));
  });
  add_reader(app, "available_monitors",
             [](GtkWindow* w, WindowExtras&) { return all_monitors_json(gtk_widget_get_display(GTK_WIDGET(w))); });
  add(app, "monitor_from_point", [](App&, Window& window, WindowExtras&, const Json& args) -> Result<Json> {
    const auto x = pixel(args.value("x", Json())), y = pixel(args.value("y", Json()));
    if (!x || !y) return fail("monitor_from_point needs the pixel numbers x and y");
    return monitor_json(monitor_at(window.gtk_window(), {*x, *y}));
  });

  add(app, "get_all_windows", [](App& app, Window&, WindowExtras&, const Json&) -> Result<Json> {
    Json labels = Json::array();
    for (Window* window : app.windows()) labels.push_back(window->label());
    return labels;
  });
  // Identities of the window's activity and scene exist on other platforms only.
  for (const char* command : {"activity_name", "scene_identifier"}) {
    add(app, command, [command](App&, Window&, WindowExtras&, const Json&) -> Result<Json> {
      return fail(std::string("window.") + command + " is not available on Linux");
    });
  }
}

void register_actions(App& app) {
  add_action(app, "minimize", [](Window& window, WindowExtras& extras, const Json&) -> Result<void> {
    if (!extras.minimizable) return fail("window " + window.label() + " cannot be minimised");
    gtk_window_iconify(window.gtk_window());
    return {};
  });
  add_action(app, "maximize", [](Window& w, WindowExtras& e, const Json&) { return maximize(w, e, true); });
  add_action(app, "unmaximize", [](Window& w, WindowExtras& e, const Json&) { return maximize(w, e, false); });
  add_action(app, "toggle_maximize",
             [](Window& w, WindowExtras& e, const Json&) { return maximize(w, e, !is_maximized(w.gtk_window())); });
  // The drag region's double press: does nothing for a window the user may not maximise or resize.
  add_action(app, "internal_toggle_maximize", [](Window& w, WindowExtras& e, const Json&) -> Result<void> {
    if (!e.maximizable || !gtk_window_get_resizable(w.gtk_window())) return {};
    return maximize(w, e, !is_maximized(w.gtk_window()));
  });
  add_action(app, "set_fullscreen", [](Window& window, WindowExtras&, const Json& args) -> Result<void> {
    const Json value = args.value("value", Json());
    if (!value.is_boolean()) return fail("set_fullscreen needs value: true or false");
    if (value.get<bool>())
      gtk_window_fullscreen(window.gtk_window());
    else
      gtk_window_unfullscreen(window.gtk_window());
    return {};
  });
  add_action(app, "show", [](Window& window, WindowExtras&, const Json&) { return window.show(); });
  add_action(app, "hide", [](Window& window, WindowExtras&, const Json&) { return window.hide(); });
  add_action(app, "start_dragging", [](Window&, WindowExtras& extras, const Json&) { return start_move_drag(extras); });
  // The same close request as the window system's: a page that listens decides, else the window goes.
  add(app, "close", [](App&, Window& window, WindowExtras& extras, const Json&) -> Result<Json> {
    if (!extras.closable) return fail("window " + window.label() + " cannot be closed");
    if (!page_takes_close_request(extras)) destroy_soon(*extras.app, window.label());
    return nullptr;
  });
}

}  // namespace

void register_window_family(App& app) {
  register_readers(app);
  register_actions(app);
}

}  // namespace weft
