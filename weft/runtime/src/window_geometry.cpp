#include "window_geometry.hpp"

namespace weft {

namespace {

PixelPoint scaled(int x, int y, int scale) { return {x * scale, y * scale}; }
PixelSize scaled_size(int width, int height, int scale) { return {width * scale, height * scale}; }
// Rounds towards negative infinity, so that a physical pixel left of 0 stays left of 0.
int logical(int physical, int scale) { return physical >= 0 ? physical / scale : -((-physical + scale - 1) / scale); }

// A window that was never shown has no GdkWindow yet; GTK then knows only what it will ask for.
GdkWindow* native(GtkWindow* window) {
  GtkWidget* widget = GTK_WIDGET(window);
  return gtk_widget_get_realized(widget) ? gtk_widget_get_window(widget) : nullptr;
}

}  // namespace

int scale_factor(GtkWindow* window) { return gtk_widget_get_scale_factor(GTK_WIDGET(window)); }

PixelPoint inner_position(GtkWindow* window) {
  int x = 0, y = 0;
  if (GdkWindow* gdk = native(window))
    gdk_window_get_origin(gdk, &x, &y);
  else
    gtk_window_get_position(window, &x, &y);
  return scaled(x, y, scale_factor(window));
}

PixelSize inner_size(GtkWindow* window) {
  int width = 0, height = 0;
  if (GdkWindow* gdk = native(window)) {
    width = gdk_window_get_width(gdk);
    height = gdk_window_get_height(gdk);
  } else {
    gtk_window_get_size(window, &width, &height);
  }
  return scaled_size(width, height, scale_factor(window));
}

PixelPoint outer_position(GtkWindow* window) {
  GdkWindow* gdk = native(window);
  if (!gdk) return inner_position(window);
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gdk, &frame);
  return scaled(frame.x, frame.y, scale_factor(window));
}

PixelSize outer_size(GtkWindow* window) {
  GdkWindow* gdk = native(window);
  if (!gdk) return inner_size(window);
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gdk, &frame);
  return scaled_size(frame.width, frame.height, scale_factor(window));
}

PixelPoint cursor_position(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  int x = 0, y = 0;
  if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
  return scaled(x, y, scale_factor(window));
}

Json monitor_json(GdkMonitor* monitor) {
  if (!monitor) return nullptr;
  GdkRectangle area{}, work{};
  gdk_monitor_get_geometry(monitor, &area);
  gdk_monitor_get_workarea(monitor, &work);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  return {
      {"name", model ? Json(model) : Json(nullptr)},
      {"position", scaled(area.x, area.y, scale).to_json()},
      {"size", scaled_size(area.width, area.height, scale).to_json()},
      {"scaleFactor", scale},
      {"workArea",
       {{"position", scaled(work.x, work.y, scale).to_json()},
        {"size", scaled_size(work.width, work.height, scale).to_json()}}},
  };
}

Json all_monitors_json(GdkDisplay* display) {
  Json monitors = Json::array();
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) monitors.push_back(monitor_json(gdk_display_get_monitor(display, i)));
  return monitors;
}

GdkMonitor* monitor_at(GtkWindow* window, PixelPoint point) {
  const int scale = scale_factor(window);
  const int x = logical(point.x, scale), y = logical(point.y, scale);
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  // GDK answers the nearest monitor; a point outside every monitor has none.
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
  if (!monitor) return nullptr;
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  const bool inside = x >= area.x && y >= area.y && x < area.x + area.width && y < area.y + area.height;
  return inside ? monitor : nullptr;
}

}  // namespace weft
