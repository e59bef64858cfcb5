// The "core" catalogue, which gathers the default sets of the built-in families, and eight of the
// family catalogues (window has its own file). Every entry follows the allow/deny pair rule.
#include "catalogue_parts.hpp"
#include "catalogue_rules.hpp"

namespace brenox::catalogues {

namespace {

weft::Catalogue core_catalogue() {
  weft::Catalogue core;
  core.default_set = weft::PermissionSet{
      "default",
      "",
      {"core:path:default", "core:event:default", "core:window:default", "core:webview:default", "core:app:default",
       "core:image:default", "core:resources:default", "core:menu:default", "core:tray:default"}};
  return core;
}

}  // namespace

void add_core_catalogues(weft::CatalogueMap& map) {
  map.emplace("core", core_catalogue());

  map.emplace(
      "core:app",
      rule_catalogue({"app_hide", "app_show", "bundle_type", "default_window_icon", "fetch_data_store_identifiers",
                      "identifier", "name", "register_listener", "remove_data_store", "remove_listener",
                      "set_app_theme", "set_dock_visibility", "supports_multiple_windows", "version", "weft_version"},
                     {"version", "name", "weft_version", "identifier", "bundle_type", "register_listener",
                      "remove_listener", "supports_multiple_windows"}));

  map.emplace("core:event",
              rule_catalogue({"emit", "emit_to", "listen", "unlisten"}, {"listen", "unlisten", "emit", "emit_to"}));

  map.emplace("core:image", rule_catalogue({"from_bytes", "from_path", "new", "rgba", "size"},
                                           {"new", "from_bytes", "from_path", "rgba", "size"}));

  map.emplace("core:menu", rule_catalogue({"append",
                                           "create_default",
                                           "get",
                                           "insert",
                                           "is_checked",
                                           "is_enabled",
                                           "items",
                                           "new",
                                           "popup",
                                           "prepend",
                                           "remove",
                                           "remove_at",
                                           "set_accelerator",
                                           "set_as_app_menu",
                                           "set_as_help_menu_for_nsapp",
                                           "set_as_window_menu",
                                           "set_as_windows_menu_for_nsapp",
                                           "set_checked",
                                           "set_enabled",
                                           "set_icon",
                                           "set_text",
                                           "text"},
                                          {"new",
                                           "append",
                                           "prepend",
                                           "insert",
                                           "remove",
                                           "remove_at",
                                           "items",
                                           "get",
                                           "popup",
                                           "create_default",
                                           "set_as_app_menu",
                                           "set_as_window_menu",
                                           "text",
                                           "set_text",
                                           "is_enabled",
                                           "set_enabled",
                                           "set_accelerator",
                                           "set_as_windows_menu_for_nsapp",
                                           "set_as_help_menu_for_nsapp",
                                           "is_checked",
                                           "set_checked",
                                           "set_icon"}));

  map.emplace(
      "core:path",
      rule_catalogue(
          {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"},
          {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute"}));

  map.emplace("core:resources", rule_catalogue({"close"}, {"close"}));

  map.emplace("core:tray", rule_catalogue({"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
                                           "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click",
                                           "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"},
                                          {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip",
                                           "set_title", "set_visible", "set_temp_dir_path", "set_icon_as_template",
                                           "set_icon_with_as_template", "set_show_menu_on_left_click"}));

  map.emplace("core:webview",
              rule_catalogue({"clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
                              "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize",
                              "set_webview_background_color", "set_webview_focus", "set_webview_position",
                              "set_webview_size", "set_webview_zoom", "webview_close", "webview_hide",
                              "webview_position", "webview_show", "webview_size"},
                             {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}));
}

}  // namespace brenox::catalogues
