#include "window_state/window_state_plugin.hpp"

#include <fcntl.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include "call_args.hpp"
#include "weft/app.hpp"
#include "weft/base_dirs.hpp"
#include "weft/file_descriptor.hpp"
#include "weft/held_temporary.hpp"
#include "weft/replace_file.hpp"
#include "weft/test_seams.hpp"
#include "weft/window.hpp"
#include "window_state/window_states.hpp"

// Last: Xlib's macros (Bool, Status, ...) would clash with names in the headers above.
#include <gdk/gdkx.h>

namespace weft::plugins::window_state {

namespace {

constexpr const char* kFileName = ".window-state.json";
constexpr const char* kTrackerKey = "weft-window-state";
// The state of thousands of windows fits; a larger file is damage, not state, and is not read.
constexpr std::size_t kMaxFileBytes = std::size_t{1} << 20;
// How many closed windows keep their state, besides the windows that the configuration declares:
// pages may label every new window afresh, and their states must not pile up.
constexpr std::size_t kKeptClosedWindows = 16;
// Saving waits this long after the last move, resize or state change, so that a drag is written once.
constexpr unsigned kSettleMs = 500;

// Saves a while after the windows last changed, so that their state is kept even when the program
// does not end through its event loop (killed, or its display gone).
class SettleTimer {
 public:
  explicit SettleTimer(std::function<void()> save) : save_(std::move(save)) {}
  ~SettleTimer() {
    if (source_ != 0) g_source_remove(source_);
  }
  SettleTimer(const SettleTimer&) = delete;
  SettleTimer& operator=(const SettleTimer&) = delete;

  void restart() {
    if (source_ != 0) g_source_remove(source_);
    source_ = g_timeout_add(test_seams::settle_delay_ms(kSettleMs), fire, this);
  }

 private:
  static gboolean fire(gpointer data) {
    auto& timer = *static_cast<SettleTimer*>(data);
    timer.source_ = 0;
    timer.save_();
    return G_SOURCE_REMOVE;
  }

  std::function<void()> save_;
  guint source_ = 0;
};

// What is known of one live window, kept up to date from its events, so that a window that is
// being closed (and is already unmapped by then) is saved as it was while open.
struct Tracker {
  WindowState state;
  SettleTimer* settle = nullptr;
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
  auto& tracker = *static_cast<Tracker*>(data);
  record_geometry(GTK_WINDOW(widget), tracker);
  tracker.settle->restart();
  return GDK_EVENT_PROPAGATE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto& tracker = *static_cast<Tracker*>(data);
  tracker.state.maximized = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
  tracker.state.fullscreen = event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
  tracker.settle->restart();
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
    if (state.maximized)
      gtk_window_maximize(window);
    else if (gtk_window_is_maximized(window))
      gtk_window_unmaximize(window);
  }
  if (flags & kFullscreen) {
    if (state.fullscreen)
      gtk_window_fullscreen(window);
    else if (Tracker* tracker = tracker_of(window); tracker && tracker->state.fullscreen)
      gtk_window_unfullscreen(window);
  }
  // A window that is being created is shown or not as its configuration says: a window saved while
  // hidden must not make the program start with nothing on screen.
  if ((flags & kVisible) && !shown_by_runtime) {
    if (state.visible)
      gtk_widget_show(GTK_WIDGET(window));
    else
      gtk_widget_hide(GTK_WIDGET(window));
  }
}

// The file's text; nothing when it is missing or unreadable. A file above the size limit is reported
// and left unread: the next save replaces it.
std::optional<std::string> read_state_file(const std::string& path) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  if (file.get() < 0 || fstat(file.get(), &info) != 0) return std::nullopt;
  if (static_cast<std::uint64_t>(info.st_size) <= kMaxFileBytes) {
    // One byte more than the limit tells a file that grew meanwhile.
    std::string text(kMaxFileBytes + 1, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
      const ssize_t n = ::read(file.get(), text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return std::nullopt;
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    if (got <= kMaxFileBytes) return text;
  }
  std::fprintf(stderr, "window state: %s is larger than 1 MiB; it is not read and will be replaced\n", path.c_str());
  return std::nullopt;
}

// The temporaries that replacing the file makes: the file name, a dot and six random characters.
TemporaryNames state_temporaries() {
  return {.make = [] { return kFileName + ("." + random_hex(6)); },
          .is_ours = [](std::string_view name) { return is_temporary_of(name, kFileName); }};
}

// Removes what replacing the file leaves behind when the process dies between writing a temporary
// and renaming it. Only temporaries of this file in its own folder, and only those that no running
// write holds, are touched.
void sweep_temporaries(const std::string& folder) {
  FileDescriptor dir(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) remove_stale_temporaries(dir.get(), TemporaryKind::File, state_temporaries().is_ours);
}

class WindowStatePlugin final : public Plugin {
 public:
  std::string_view name() const override { return "window-state"; }

  Result<void> setup(App& app, const Json&) override {
    app_ = &app;
    if (const auto& folder = app.base_dirs().resolve(BaseDirectory::AppConfig); folder) {
      folder_ = *folder;
      path_ = folder_ + "/" + kFileName;
      if (auto text = read_state_file(path_)) saved_ = parse_states(*text);
      forget_closed_windows();
    }

    app.register_command("window-state", "filename", RunOn::Main,
                         [](App&, Invocation call) { call.reply.ok(kFileName); });
    app.register_command("window-state", "restore_state", RunOn::Main, [this](App& app, Invocation call) {
      auto label = arg<std::string>(call.args, "label", "");
      if (!label) return call.reply.error(label.error().message);
      auto flags = arg<std::uint32_t>(call.args, "flags", kAllStates);
      if (!flags) return call.reply.error(flags.error().message);
      Window* window = app.window(*label);
      if (window == nullptr || window->gtk_window() == nullptr) return call.reply.error("no window labelled " + *label);
      if (const WindowState* saved = saved_.find(*label))
        apply(window->gtk_window(), *saved, *flags & kAllStates, false);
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
    // Only now, with every plug-in set up, is this the one running instance of the program: a second
    // launch ends before it has windows, and must not touch the files that the first one is writing.
    if (!folder_.empty() && !swept_) sweep_temporaries(folder_);
    swept_ = true;
    GtkWindow* gtk = window.gtk_window();
    auto* tracker = new Tracker;
    tracker->settle = &settle_;
    tracker->state.decorated = gtk_window_get_decorated(gtk);
    tracker->state.visible = gtk_widget_get_visible(GTK_WIDGET(gtk));
    g_object_set_data_full(G_OBJECT(gtk), kTrackerKey, tracker, forget_tracker);
    g_signal_connect(gtk, "configure-event", G_CALLBACK(on_configure), tracker);
    g_signal_connect(gtk, "window-state-event", G_CALLBACK(on_window_state), tracker);
    g_signal_connect(gtk, "show", G_CALLBACK(on_show), tracker);
    g_signal_connect(gtk, "hide", G_CALLBACK(on_hide), tracker);
    if (const WindowState* saved = saved_.find(window.label())) {
      apply(gtk, *saved, kAllStates, true);
      tracker->state = *saved;
      tracker->state.visible = gtk_widget_get_visible(GTK_WIDGET(gtk));
    }
  }

  void window_destroyed(Window& window) override {
    if (window.gtk_window() == nullptr) return;
    remember(window, kAllStates, true);
    report(write());
  }

  void exiting() override { save_all(); }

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

  void save_all() {
    for (Window* window : app_->windows()) remember(*window, kAllStates);
    report(write());
  }

  // Keeps the states of open windows and of the configuration's windows, and of the most recently
  // closed others.
  void forget_closed_windows() {
    const auto& configured = app_->config().app.windows;
    saved_.forget_closed(kKeptClosedWindows, [&](std::string_view label) {
      return app_->window(label) != nullptr ||
             std::ranges::any_of(configured, [&](const WindowConfig& config) { return config.label == label; });
    });
  }

  Result<void> write() {
    if (path_.empty()) return fail("this desktop has no configuration folder to keep the window state in");
    forget_closed_windows();
    g_mkdir_with_parents(folder_.c_str(), 0700);
    if (auto written = replace_file(path_, serialize_states(saved_), 0600, state_temporaries()); !written)
      return fail("cannot save the window state to " + path_ + ": " + written.error().message);
    return {};
  }

  // Saving on close and on exit has no caller to answer; a failure goes to standard error.
  static void report(const Result<void>& written) {
    if (!written) std::fprintf(stderr, "%s\n", written.error().message.c_str());
  }

  App* app_ = nullptr;
  std::string folder_;
  std::string path_;
  WindowStates saved_;
  SettleTimer settle_{[this] { save_all(); }};
  bool swept_ = false;
};

}  // namespace

std::unique_ptr<Plugin> init() { return std::make_unique<WindowStatePlugin>(); }

}  // namespace weft::plugins::window_state
