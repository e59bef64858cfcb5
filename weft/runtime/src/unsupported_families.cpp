// The menu and tray command families of other platforms' pages. This desktop shell has no page
// menus, and its tray icon belongs to the native side; every call fails with a clear reason.
#include "app_impl.hpp"

namespace weft {

namespace {

void refuse_all(App& app, const char* family, std::initializer_list<const char*> commands, const char* reason) {
  for (const char* command : commands) {
    app.register_command(family, command, RunOn::Main, [reason](App&, Invocation call) { call.reply.error(reason); });
  }
}

}  // namespace

void register_unsupported_families(App& app) {
  refuse_all(app, "menu",
             {"append",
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
             "menus are not supported by this desktop shell");
  refuse_all(
      app, "tray",
      {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template", "set_menu",
       "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"},
      "tray icons are not supported by this desktop shell's page commands");
}

}  // namespace weft
