/* A stand-in for the application-indicator library, for the sanitizer build's end-to-end tests: the
 * real library reads past the end of GTK's icon search path, which AddressSanitizer's allocator turns
 * into a crash. It has the library's interface and shows nothing. */
#include <glib-object.h>

GObject* app_indicator_new(const char* id, const char* icon_name, int category) {
  (void)id;
  (void)icon_name;
  (void)category;
  return g_object_new(G_TYPE_OBJECT, NULL);
}

void app_indicator_set_status(GObject* indicator, int status) {
  (void)indicator;
  (void)status;
}

void app_indicator_set_menu(GObject* indicator, void* menu) {
  (void)indicator;
  (void)menu;
}

void app_indicator_set_icon_full(GObject* indicator, const char* icon_name, const char* description) {
  (void)indicator;
  (void)icon_name;
  (void)description;
}

void app_indicator_set_icon_theme_path(GObject* indicator, const char* path) {
  (void)indicator;
  (void)path;
}

void app_indicator_set_title(GObject* indicator, const char* title) {
  (void)indicator;
  (void)title;
}
