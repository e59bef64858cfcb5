#include <gtk/gtk.h>

#include "app_impl.hpp"
#include "weft/test_seams.hpp"
#include "window_extras.hpp"

namespace weft {

struct WindowFactory {
  static std::unique_ptr<Window> make(std::shared_ptr<WindowExtras> state) {
    return std::unique_ptr<Window>(new Window(std::move(state)));
  }
  static const std::shared_ptr<WindowExtras>& state(const Window& window) { return window.state_; }
};

const std::shared_ptr<WindowExtras>& window_state(const Window& window) { return WindowFactory::state(window); }

Window::Window(std::shared_ptr<WindowExtras> state) : state_(std::move(state)) {}
Window::~Window() = default;

const std::string& Window::label() const { return state_->label; }
GtkWindow* Window::gtk_window() const { return state_->window; }
WebKitWebView* Window::webview() const { return state_->webview; }

Result<void> Window::show() {
  if (!gtk_window()) return fail("window " + label() + " is gone");
  gtk_widget_show(GTK_WIDGET(gtk_window()));
  return {};
}

Result<void> Window::hide() {
  if (!gtk_window()) return fail("window " + label() + " is gone");
  gtk_widget_hide(GTK_WIDGET(gtk_window()));
  return {};
}

Result<void> Window::set_focus() {
  if (!gtk_window()) return fail("window " + label() + " is gone");
  gtk_window_present_with_time(gtk_window(), gtk_get_current_event_time());
  gtk_widget_grab_focus(GTK_WIDGET(webview()));
  return {};
}

void Window::close() {
  if (!gtk_window()) return;
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(gtk_window()))));
  event->any.send_event = TRUE;
  gtk_main_do_event(event);
  gdk_event_free(event);
}

void Window::destroy() {
  if (gtk_window()) gtk_widget_destroy(GTK_WIDGET(gtk_window()));
}

namespace {

struct WindowLink {
  App::Impl* app;
  Window* window;
};

void on_destroy(GtkWidget*, gpointer data) {
  auto* link = static_cast<WindowLink*>(data);
  link->app->forget_window(*link->window);
}

void free_link(gpointer data, GClosure*) { delete static_cast<WindowLink*>(data); }

void apply_size_hints(GtkWindow* window, const WindowConfig& config) {
  GdkGeometry geometry{};
  int hints = 0;
  if (config.min_width || config.min_height) {
    geometry.min_width = static_cast<int>(config.min_width.value_or(0));
    geometry.min_height = static_cast<int>(config.min_height.value_or(0));
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (config.max_width || config.max_height) {
    geometry.max_width = static_cast<int>(config.max_width.value_or(G_MAXINT16));
    geometry.max_height = static_cast<int>(config.max_height.value_or(G_MAXINT16));
    hints |= GDK_HINT_MAX_SIZE;
  }
  if (hints) gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
}

void apply_icon(GtkWindow* window, const std::optional<Icon>& icon) {
  if (!icon || icon->rgba.size() != std::size_t{icon->width} * icon->height * 4) return;
  // The pixels are static data of the program: the pixbuf borrows them.
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_data(icon->rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon->width),
                               static_cast<int>(icon->height), static_cast<int>(icon->width * 4), nullptr, nullptr);
  gtk_window_set_icon(window, pixbuf);
  g_object_unref(pixbuf);
}

WebKitWebView* create_webview(App::Impl& app, const WindowConfig& config) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  std::vector<std::string> scripts;
  for (auto& plugin : app.plugins)
    if (std::string script = plugin->page_script(); !script.empty()) scripts.push_back(std::move(script));
  app.bridge->attach(content, config.label, scripts);
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app.web_context, "user-content-manager", content, nullptr));
  g_object_unref(content);
  guard_navigation(app, view, config.label);
  revive_ended_web_process(view, config.label);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
#ifdef WEFT_TEST_SEAMS
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
#endif
#ifndef NDEBUG
  webkit_settings_set_enable_developer_extras(settings, TRUE);
#endif
  if (config.user_agent) webkit_settings_set_user_agent(settings, config.user_agent->c_str());
  return view;
}

}  // namespace

std::string local_url(std::string_view page) {
  if (page.find("://") != std::string_view::npos) return std::string(page);
  while (!page.empty() && page.front() == '/') page.remove_prefix(1);
  return std::string(kOrigin) + "/" + std::string(page);
}

Result<Window*> App::Impl::create_window(const WindowConfig& config) {
  if (windows.contains(config.label)) return fail("a window labelled " + config.label + " already exists");
  GtkWindow* gtk = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(gtk, config.title.c_str());
  gtk_window_set_default_size(gtk, static_cast<int>(config.width), static_cast<int>(config.height));
  apply_size_hints(gtk, config);
  gtk_window_set_decorated(gtk, config.decorations);
  gtk_window_set_resizable(gtk, config.resizable);
  gtk_window_set_deletable(gtk, config.closable);
  gtk_window_set_accept_focus(gtk, config.focusable);
  gtk_window_set_skip_taskbar_hint(gtk, config.skip_taskbar);
  gtk_window_set_keep_above(gtk, config.always_on_top);
  gtk_window_set_keep_below(gtk, config.always_on_bottom);
  if (config.x && config.y)
    gtk_window_move(gtk, static_cast<int>(*config.x), static_cast<int>(*config.y));
  else if (config.center)
    gtk_window_set_position(gtk, GTK_WIN_POS_CENTER);
  apply_icon(gtk, context.default_window_icon);

  WebKitWebView* view = create_webview(*this, config);
  gtk_container_add(GTK_CONTAINER(gtk), GTK_WIDGET(view));
  auto state = std::make_shared<WindowExtras>();
  state->app = self;
  state->label = config.label;
  state->window = gtk;
  state->webview = view;
  auto window = WindowFactory::make(std::move(state));
  Window* added = window.get();
  windows.emplace(config.label, std::move(window));
  g_signal_connect_data(gtk, "destroy", G_CALLBACK(on_destroy), new WindowLink{this, added}, free_link,
                        GConnectFlags{});

  watch_window(*self, *added);
  for (auto& plugin : plugins) plugin->window_created(*added);
  webkit_web_view_load_uri(view, local_url(config.url).c_str());
  if (config.maximized) gtk_window_maximize(gtk);
  if (config.fullscreen) gtk_window_fullscreen(gtk);
  if (config.visible) {
    gtk_widget_show_all(GTK_WIDGET(gtk));
    if (config.focus) gtk_window_present(gtk);
  } else {
    gtk_widget_show(GTK_WIDGET(view));
  }
  test_seams::trace("window " + config.label);
  return added;
}

void App::Impl::forget_window(Window& window) {
  for (auto& plugin : plugins) plugin->window_destroyed(window);
  bridge->forget_webview(window.webview_label());
  auto it = windows.find(window.label());
  if (it != windows.end()) windows.erase(it);
  if (windows.empty() && !exiting) end_process(0);
}

}  // namespace weft
