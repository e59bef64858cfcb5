#include "window_theme.hpp"

#include <gtk/gtk.h>

#include <string_view>

namespace weft {

std::string desktop_theme() {
  GtkSettings* settings = gtk_settings_get_default();
  gboolean prefer_dark = FALSE;
  char* name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name, nullptr);
  bool dark = prefer_dark;
  if (name) {
    char* lower = g_ascii_strdown(name, -1);
    const std::string_view theme(lower);
    dark = dark || theme.ends_with("-dark") || theme.ends_with(":dark");
    g_free(lower);
    g_free(name);
  }
  return dark ? "dark" : "light";
}

}  // namespace weft
