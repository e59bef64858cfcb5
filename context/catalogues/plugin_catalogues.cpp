// The catalogues of nine plug-ins. All follow the allow/deny pair rule; dialog adds "ask" and
// "confirm" pairs, which stand for its one message command.
#include "catalogue_parts.hpp"
#include "catalogue_rules.hpp"

namespace brenox::catalogues {

namespace {

weft::Catalogue dialog_catalogue() {
  auto dialog = rule_catalogue({"message", "open", "save"}, {"message", "save", "open"});
  for (const char* alias : {"ask", "confirm"}) {
    add(dialog, permission(std::string("allow-") + alias, {"message"}));
    add(dialog, permission(std::string("deny-") + alias, {}, {"message"}));
  }
  return dialog;
}

}  // namespace

void add_plugin_catalogues(weft::CatalogueMap& map) {
  map.emplace("deep-link", rule_catalogue({"get_current", "is_registered", "register", "unregister"}, {"get_current"}));
  map.emplace("dialog", dialog_catalogue());
  map.emplace("http", rule_catalogue({"fetch", "fetch_cancel", "fetch_cancel_body", "fetch_read_body", "fetch_send"},
                                     {"fetch", "fetch_cancel", "fetch_send", "fetch_read_body", "fetch_cancel_body"}));
  // Carried as data only: no plug-in serves "log" and the capability grants nothing from it.
  map.emplace("log", rule_catalogue({"log"}, {"log"}));
  map.emplace(
      "notification",
      rule_catalogue({"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active",
                      "get_pending", "is_permission_granted", "list_channels", "notify", "permission_state",
                      "register_action_types", "register_listener", "remove_active", "request_permission", "show"},
                     {"is_permission_granted", "request_permission", "notify", "register_action_types",
                      "register_listener", "cancel", "get_pending", "remove_active", "get_active", "check_permissions",
                      "show", "batch", "list_channels", "delete_channel", "create_channel", "permission_state"}));
  map.emplace("process", rule_catalogue({"exit", "restart"}, {"exit", "restart"}));
  map.emplace("shell", rule_catalogue({"execute", "kill", "open", "spawn", "stdin_write"}, {"open"}));
  map.emplace("updater", rule_catalogue({"check", "download", "download_and_install", "install"},
                                        {"check", "download", "install", "download_and_install"}));
  map.emplace("window-state", rule_catalogue({"filename", "restore_state", "save_window_state"},
                                             {"filename", "restore_state", "save_window_state"}));
}

}  // namespace brenox::catalogues
