#pragma once
// The application-indicator library, loaded at run time so that the program starts (and fails with a
// clear message) on desktops without it. Both ayatana-appindicator3 and the older appindicator3
// offer the same C interface.
#include <gtk/gtk.h>

#include "weft/result.hpp"

namespace weft {

struct AppIndicatorApi {
  // app_indicator_new(id, icon name, category); category 0 is "application status".
  GObject* (*create)(const char* id, const char* icon_name, int category);
  // Status 1 is "active" (shown).
  void (*set_status)(GObject* indicator, int status);
  void (*set_menu)(GObject* indicator, GtkMenu* menu);
  void (*set_icon_full)(GObject* indicator, const char* icon_name, const char* description);
  void (*set_icon_theme_path)(GObject* indicator, const char* path);
  void (*set_title)(GObject* indicator, const char* title);
};

// Main thread. Loads the first library that opens, trying "libayatana-appindicator3.so.1",
// "libappindicator3.so.1", "libayatana-appindicator3.so" and "libappindicator3.so" in this order, and
// keeps it for the life of the process. When none opens: "Failed to load ayatana-appindicator3 or
// appindicator3 dynamic library" followed by each attempt's error on a line of its own.
Result<const AppIndicatorApi*> load_app_indicator();

}  // namespace weft
