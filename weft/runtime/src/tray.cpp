#include "weft/tray.hpp"

#include <gtk/gtk.h>

#include <vector>

#include "app_indicator.hpp"
#include "tray_icon_file.hpp"
#include "weft/app.hpp"

namespace weft {

namespace {

constexpr int kCategoryApplicationStatus = 0;
constexpr int kStatusActive = 1;

// The shell's tray icons. They stay until the process ends, which never destroys them: the process
// leaves through exit() while the event loop's objects still refer to them.
std::vector<std::shared_ptr<TrayIcon>>& kept_tray_icons() {
  static auto* kept = new std::vector<std::shared_ptr<TrayIcon>>();
  return *kept;
}

// A name the tray host can tell this program's icons apart by; the host also remembers its
// per-icon settings under it, so it stays the same from one start to the next.
std::string next_indicator_id(const App& app) {
  static unsigned count = 0;
  return app.config().identifier + "-tray-" + std::to_string(++count);
}

}  // namespace

struct TrayIcon::Impl {
  App& app;
  std::string id;
  MenuEventHandler on_menu_event;
  // Kept for tray layers that report icon events; application indicators report none.
  TrayIconEventHandler on_tray_icon_event;
  GObject* indicator = nullptr;
  GtkMenu* menu = nullptr;
};

namespace {

struct ItemLink {
  TrayIcon::Impl* icon;
  std::string id;
};

void on_item_activated(GtkMenuItem*, gpointer data) {
  auto* link = static_cast<ItemLink*>(data);
  if (link->icon->on_menu_event) link->icon->on_menu_event(link->icon->app, MenuEvent{link->id});
}

GtkWidget* make_item(TrayIcon::Impl& icon, const MenuItem& item) {
  GtkWidget* widget = gtk_menu_item_new_with_label(item.text.c_str());
  gtk_widget_set_sensitive(widget, item.enabled);
  if (item.accelerator) {
    guint key = 0;
    GdkModifierType modifiers{};
    gtk_accelerator_parse(item.accelerator->c_str(), &key, &modifiers);
    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(widget))), key, modifiers);
  }
  g_signal_connect_data(
      widget, "activate", G_CALLBACK(on_item_activated), new ItemLink{&icon, item.id},
      [](gpointer data, GClosure*) { delete static_cast<ItemLink*>(data); }, GConnectFlags{});
  return widget;
}

GtkMenu* make_menu(TrayIcon::Impl& icon, const Menu& menu) {
  GtkWidget* shell = gtk_menu_new();
  for (const MenuEntry& entry : menu.entries()) {
    GtkWidget* widget = std::holds_alternative<MenuItem>(entry) ? make_item(icon, std::get<MenuItem>(entry))
                                                                : gtk_separator_menu_item_new();
    gtk_widget_show(widget);
    gtk_menu_shell_append(GTK_MENU_SHELL(shell), widget);
  }
  return GTK_MENU(g_object_ref_sink(shell));
}

}  // namespace

TrayIcon::TrayIcon(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

TrayIcon::~TrayIcon() {
  if (impl_->indicator) g_object_unref(impl_->indicator);
  if (impl_->menu) gtk_widget_destroy(GTK_WIDGET(impl_->menu));
}

App& TrayIcon::app() const { return impl_->app; }
const std::string& TrayIcon::id() const { return impl_->id; }

TrayIconBuilder& TrayIconBuilder::icon(const Icon& icon) {
  icon_rgba_.assign(icon.rgba.begin(), icon.rgba.end());
  icon_width_ = icon.width;
  icon_height_ = icon.height;
  return *this;
}

TrayIconBuilder& TrayIconBuilder::tooltip(std::string text) {
  tooltip_ = std::move(text);
  return *this;
}

TrayIconBuilder& TrayIconBuilder::menu(Menu menu) {
  menu_ = std::move(menu);
  return *this;
}

TrayIconBuilder& TrayIconBuilder::show_menu_on_left_click(bool) { return *this; }

TrayIconBuilder& TrayIconBuilder::on_menu_event(MenuEventHandler handler) {
  on_menu_event_ = std::move(handler);
  return *this;
}

TrayIconBuilder& TrayIconBuilder::on_tray_icon_event(TrayIconEventHandler handler) {
  on_tray_icon_event_ = std::move(handler);
  return *this;
}

Result<std::shared_ptr<TrayIcon>> TrayIconBuilder::build(App& app) {
  auto api = load_app_indicator();
  if (!api) return std::unexpected(api.error());
  const AppIndicatorApi& indicator = **api;

  std::filesystem::path icon_file;
  if (!icon_rgba_.empty()) {
    auto written =
        write_tray_icon_file(app.base_dirs(), app.config().identifier, icon_rgba_, icon_width_, icon_height_);
    if (!written) return std::unexpected(written.error());
    icon_file = std::move(*written);
  }

  auto impl = std::make_unique<TrayIcon::Impl>(
      TrayIcon::Impl{app, next_indicator_id(app), std::move(on_menu_event_), std::move(on_tray_icon_event_)});
  TrayIcon::Impl& state = *impl;
  auto icon = std::make_shared<TrayIcon>(std::move(impl));

  state.indicator = indicator.create(state.id.c_str(), "", kCategoryApplicationStatus);
  if (!state.indicator) return fail("the application-indicator library could not create an indicator");
  if (!icon_file.empty()) {
    indicator.set_icon_theme_path(state.indicator, icon_file.parent_path().c_str());
    indicator.set_icon_full(state.indicator, icon_file.stem().c_str(), tooltip_.c_str());
  }
  // The indicator protocol has no tooltip of its own; tray hosts show the title in its place.
  if (!tooltip_.empty()) indicator.set_title(state.indicator, tooltip_.c_str());
  // Tray hosts show no indicator without a menu, so an icon without one gets an empty menu.
  state.menu = make_menu(state, menu_ ? *menu_ : Menu());
  indicator.set_menu(state.indicator, state.menu);
  indicator.set_status(state.indicator, kStatusActive);

  kept_tray_icons().push_back(icon);
  return icon;
}

}  // namespace weft
