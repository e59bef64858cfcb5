#include "window_state/window_state_plugin.hpp"

#include <gtk/gtk.h>

#include <cstdio>
#include <vector>

#include "call_args.hpp"
#include "weft/app.hpp"
#include "weft/base_dirs.hpp"
#include "weft/window.hpp"
#include "window_state/window_states.hpp"

// Last: Xlib's macros (Bool, Status, ...) would clash with names in the headers above.
#include <gdk/gdkx.h>

namespace weft::plugins::window_state {

namespace {

constexpr const char* kFileName = ".window-state.json";
constexpr const char* kTrackerKey = "weft-window-state";

// What is known of one live window, kept up to date from its events, so that a window that is
// being closed (and is already unmapped by then) is saved as it was while open.
struct Tracker {
  WindowState state;
  guint pending_hide = 0;
};

Tracker* tracker_of(GtkWindow* window) {
  return static_cast<Tracker*>(g_object_get_data(G_OBJECT(window), kTrackerKey));
}

// Size and position are kept only while the window is neither maximised nor full screen: they are
// where it goes back to. Positions mean nothing where the display does not report them (Wayland).
void record_geometry(GtkWindow* window, Tracker& tracker) {
  if (tracker.state.maximized || tracker.state.fullscreen) return;
  Size size;
  gtk_window_get_size(window, &size.width, &size.height);
  tracker.state.size = size;
  if (GDK_IS_X11_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window)))) {
    Point position;
    gtk_window_get_position(window, &position.x, &position.y);
    tracker.state.position = position;
  }
}

gboolean on_configure(GtkWidget* widget, GdkEvent*, gpointer data) {
  record_geometry(GTK_WINDOW(widget), *static_cast<Tracker*>(data));
  return GDK_EVENT_PROPAGATE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto& tracker = *static_cast<Tracker*>(data);
  tracker.state.maximized = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
  tracker.state.fullscreen = event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
  return GDK_EVENT_PROPAGATE;
}

void on_show(GtkWidget*, gpointer data) {
  auto& tracker = *static_cast<Tracker*>(data);
  if (tracker.pending_hide != 0) g_source_remove(std::exchange(tracker.pending_hide, 0));
  tracker.state.visible = true;
}

// GTK hides a window first when it destroys it; only a hide that the window outlives counts.
void on_hide(GtkWidget*, gpointer data) {
  auto& tracker = *static_cast<Tracker*>(data);
  if (tracker.pending_hide != 0) return;
  tracker.pending_hide = g_idle_add(
      [](gpointer raw) -> gboolean {
        auto& tracker = *static_cast<Tracker*>(raw);
        tracker.pending_hide = 0;
        tracker.state.visible = false;
        return G_SOURCE_REMOVE;
      },
      &tracker);
}

void forget_tracker(gpointer data) {
  auto* tracker = static_cast<Tracker*>(data);
  if (tracker->pending_hide != 0) g_source_remove(tracker->pending_hide);
  delete tracker;
}

std::vector<Rect> monitor_work_areas(GdkDisplay* display) {
  std::vector<Rect> areas;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkRectangle area;
    gdk_monitor_get_workarea(gdk_display_get_monitor(display, i), &area);
    areas.push_back(Rect{area.x, area.y, area.width, area.height});
  }
  return areas;
}

void apply(GtkWindow* window, const WindowState& state, std::uint32_t flags, bool shown_by_runtime) {
  if ((flags & kDecorations) && gtk_window_get_decorated(window) != state.decorated)
    gtk_window_set_decorated(window, state.decorated);
  if ((flags & kSize) && state.size) gtk_window_resize(window, state.size->width, state.size->height);
  if ((flags & kPosition) && state.position) {
    Size size;
    gtk_window_get_size(window, &size.width, &size.height);
    if (state.size && (flags & kSize)) size = *state.size;
    const auto areas = monitor_work_areas(gtk_widget_get_display(GTK_WIDGET(window)));
    const Point at = keep_on_screen(*state.position, size, areas);
    gtk_window_move(window, at.x, at.y);
  }
  if (flags & kMaximized) {
    if (state.maximized) gtk_window_maximize(window);
    else if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window);
  }
  if (flags & kFullscreen) {
    if (state.fullscreen) gtk_window_fullscreen(window);
    else if (Tracker* tracker = tracker_of(window); tracker && tracker->state.fullscreen) gtk_window_unfullscreen(window);
  }
  // A window that is being created is shown or not as its configuration says: a window saved while
  // hidden must not make the program start with nothing on screen.
  if ((flags & kVisible) && !shown_by_runtime) {
    if (state.visible) gtk_widget_show(GTK_WIDGET(window));
    else gtk_widget_hide(GTK_WIDGET(window));
  }
}

class WindowStatePlugin final : public Plugin {
 public:
  std::string_view name() const override { return "window-state"; }

  Result<void> setup(App& app, const Json&) override {
    app_ = &app;
    const BaseDirs dirs = BaseDirs::for_current_process(app.config().identifier);
    if (const auto& folder = dirs.resolve(BaseDirectory::AppConfig); folder) {
      folder_ = *folder;
      path_ = folder_ + "/" + kFileName;
      gchar* text = nullptr;
      gsize length = 0;
      if (g_file_get_contents(path_.c_str(), &text, &length, nullptr)) {
        saved_ = parse_states(std::string_view(text, length));
        g_free(text);
      }
    }

    app.register_command("window-state", "filename", RunOn::Main,
                         [](App&, Invocation call) { call.reply.ok(kFileName); });
    app.register_command("window-state", "restore_state", RunOn::Main, [this](App& app, Invocation call) {
      auto label = arg<std::string>(call.args, "label", "");
      if (!label) return call.reply.error(label.error().message);
      auto flags = arg<std::uint32_t>(call.args, "flags", kAllStates);
      if (!flags) return call.reply.error(flags.error().message);
      Window* window = app.window(*label);
      if (window == nullptr || window->gtk_window() == nullptr)
        return call.reply.error("no window labelled " + *label);
      if (auto saved = saved_.find(*label); saved != saved_.end())
        apply(window->gtk_window(), saved->second, *flags & kAllStates, false);
      call.reply.ok();
    });
    app.register_command("window-state", "save_window_state", RunOn::Main, [this](App& app, Invocation call) {
      auto flags = arg<std::uint32_t>(call.args, "flags", kAllStates);
      if (!flags) return call.reply.error(flags.error().message);
      for (Window* window : app.windows()) remember(*window, *flags & kAllStates);
      if (auto written = write(); !written) return call.reply.error(written.error().message);
      call.reply.ok();
    });
    return {};
  }

  void window_created(Window& window) override {
    GtkWindow* gtk = window.gtk_window();
    auto* tracker = new Tracker;
    tracker->state.decorated = gtk_window_get_decorated(gtk);
    tracker->state.visible = gtk_widget_get_visible(GTK_WIDGET(gtk));
    g_object_set_data_full(G_OBJECT(gtk), kTrackerKey, tracker, forget_tracker);
    g_signal_connect(gtk, "configure-event", G_CALLBACK(on_configure), tracker);
    g_signal_connect(gtk, "window-state-event", G_CALLBACK(on_window_state), tracker);
    g_signal_connect(gtk, "show", G_CALLBACK(on_show), tracker);
    g_signal_connect(gtk, "hide", G_CALLBACK(on_hide), tracker);
    if (auto saved = saved_.find(window.label()); saved != saved_.end()) {
      apply(gtk, saved->second, kAllStates, true);
      tracker->state = saved->second;
      tracker->state.visible = gtk_widget_get_visible(GTK_WIDGET(gtk));
    }
  }

  void window_destroyed(Window& window) override {
    if (window.gtk_window() == nullptr) return;
    remember(window, kAllStates, true);
    report(write());
  }

  void exiting() override {
    for (Window* window : app_->windows()) remember(*window, kAllStates);
    report(write());
  }

 private:
  // Takes the window's state into what is saved. A live window is asked directly; a window that is
  // being closed is no longer mapped, so what its tracker last saw stands for it.
  void remember(Window& window, std::uint32_t flags, bool closing = false) {
    GtkWindow* gtk = window.gtk_window();
    Tracker* tracker = gtk ? tracker_of(gtk) : nullptr;
    if (tracker == nullptr) return;
    if (!closing) {
      tracker->state.visible = gtk_widget_get_visible(GTK_WIDGET(gtk));
      if (gtk_widget_get_mapped(GTK_WIDGET(gtk))) record_geometry(gtk, *tracker);
    }
    merge(saved_[window.label()], tracker->state, flags);
  }

  Result<void> write() const {
    if (path_.empty()) return fail("this desktop has no configuration folder to keep the window state in");
    g_mkdir_with_parents(folder_.c_str(), 0700);
    const std::string text = serialize_states(saved_);
    GError* error = nullptr;
    if (g_file_set_contents_full(path_.c_str(), text.data(), static_cast<gssize>(text.size()),
                                 G_FILE_SET_CONTENTS_CONSISTENT, 0600, &error))
      return {};
    std::string why = error->message;
    g_error_free(error);
    return fail("cannot save the window state: " + why);
  }

  // Saving on close and on exit has no caller to answer; a failure goes to standard error.
  static void report(const Result<void>& written) {
    if (!written) std::fprintf(stderr, "%s\n", written.error().message.c_str());
  }

  App* app_ = nullptr;
  std::string folder_;
  std::string path_;
  WindowStates saved_;
};

}  // namespace

std::unique_ptr<Plugin> init() { return std::make_unique<WindowStatePlugin>(); }

}  // namespace weft::plugins::window_state
