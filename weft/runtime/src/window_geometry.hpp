#pragma once
// Geometry of windows and monitors in physical pixels, as pages receive it: GDK speaks in logical
// pixels, which are multiplied by the scale factor here.
#include <gtk/gtk.h>

#include "weft/json.hpp"

namespace weft {

struct PixelPoint {
  int x = 0, y = 0;
  Json to_json() const { return {{"x", x}, {"y", y}}; }
  bool operator==(const PixelPoint&) const = default;
};

struct PixelSize {
  int width = 0, height = 0;
  Json to_json() const { return {{"width", width}, {"height", height}}; }
  bool operator==(const PixelSize&) const = default;
};

int scale_factor(GtkWindow* window);
// The client area (the webview's window) and the whole window with the frame the window manager
// draws around it; both the same for a frameless window.
PixelPoint inner_position(GtkWindow* window);
PixelSize inner_size(GtkWindow* window);
PixelPoint outer_position(GtkWindow* window);
PixelSize outer_size(GtkWindow* window);
// The pointer's position on the screen.
PixelPoint cursor_position(GtkWindow* window);

// {name, position, size, scaleFactor, workArea: {position, size}}, or null for no monitor.
Json monitor_json(GdkMonitor* monitor);
Json all_monitors_json(GdkDisplay* display);
// The monitor that holds the physical point, or null.
GdkMonitor* monitor_at(GtkWindow* window, PixelPoint point);

}  // namespace weft
