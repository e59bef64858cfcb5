// Prints what the program enforces as JSON: the configuration record (windows, security, plug-in
// settings), the map of permission catalogues, catalogue by catalogue, and the resolved command set
// (command key by key with its entries and scope ids, the scope table and the global scope map), so
// that a change to either shows in a diff (tests/golden/grants.json).
#include <iostream>

#include "brenox/context.hpp"
#include "brenox/grants.hpp"

namespace {

using weft::Json;

Json set_json(const weft::PermissionSet& set) {
  return {{"identifier", set.identifier}, {"description", set.description}, {"members", set.members}};
}

// Optional fields are printed only when present: an absent scope list differs from an empty one.
Json permission_json(const weft::CommandPermission& permission) {
  Json out = {{"version", permission.version}, {"identifier", permission.identifier}};
  if (permission.description) out["description"] = *permission.description;
  out["allowed_commands"] = permission.allowed_commands;
  out["denied_commands"] = permission.denied_commands;
  if (permission.allowed_scope) out["allowed_scope"] = weft::scope_values_to_json(*permission.allowed_scope);
  if (permission.denied_scope) out["denied_scope"] = weft::scope_values_to_json(*permission.denied_scope);
  if (permission.platforms) out["platforms"] = *permission.platforms;
  return out;
}

Json catalogue_json(const weft::Catalogue& catalogue) {
  Json out = Json::object();
  if (catalogue.default_set) out["default_set"] = set_json(*catalogue.default_set);
  out["permissions"] = Json::object();
  for (const auto& [id, permission] : catalogue.permissions) out["permissions"][id] = permission_json(permission);
  out["sets"] = Json::object();
  for (const auto& [id, set] : catalogue.sets) out["sets"][id] = set_json(set);
  if (catalogue.global_scope_schema) out["global_scope_schema"] = *catalogue.global_scope_schema;
  return out;
}

Json patterns_json(const std::vector<weft::LabelPattern>& patterns) {
  Json out = Json::array();
  for (const auto& pattern : patterns) out.push_back(pattern.text());
  return out;
}

// Keys are printed as family -> command -> entries, in the set's own order.
Json commands_json(const weft::CommandMap& commands) {
  Json out = Json::object();
  for (const auto& [key, entries] : commands) {
    Json& list = out[key.family][key.command] = Json::array();
    for (const auto& entry : entries) {
      list.push_back({{"context", "local"},
                      {"windows", patterns_json(entry.windows)},
                      {"webviews", patterns_json(entry.webviews)},
                      {"scope_id", entry.scope_id ? Json(*entry.scope_id) : Json(nullptr)}});
    }
  }
  return out;
}

Json scope_json(const weft::ResolvedScope& scope) {
  return {{"allow", weft::scope_values_to_json(scope.allow)}, {"deny", weft::scope_values_to_json(scope.deny)}};
}

Json command_set_json(const weft::ResolvedCommandSet& set) {
  Json scopes = Json::object();
  for (const auto& [id, scope] : set.scopes) scopes[std::to_string(id)] = scope_json(scope);
  Json global = Json::object();
  for (const auto& [name, scope] : set.global_scopes) global[name] = scope_json(scope);
  return {{"allowed", commands_json(set.allowed)},
          {"denied", commands_json(set.denied)},
          {"scopes", std::move(scopes)},
          {"global_scopes", std::move(global)},
          {"check_app_commands", set.check_app_commands}};
}

template <class T>
Json optional_json(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

Json window_json(const weft::WindowConfig& w) {
  return {{"label", w.label},
          {"url", w.url},
          {"title", w.title},
          {"width", w.width},
          {"height", w.height},
          {"min_width", optional_json(w.min_width)},
          {"min_height", optional_json(w.min_height)},
          {"max_width", optional_json(w.max_width)},
          {"max_height", optional_json(w.max_height)},
          {"x", optional_json(w.x)},
          {"y", optional_json(w.y)},
          {"center", w.center},
          {"decorations", w.decorations},
          {"drag_drop_enabled", w.drag_drop_enabled},
          {"create", w.create},
          {"visible", w.visible},
          {"focus", w.focus},
          {"focusable", w.focusable},
          {"resizable", w.resizable},
          {"maximizable", w.maximizable},
          {"minimizable", w.minimizable},
          {"closable", w.closable},
          {"shadow", w.shadow},
          {"fullscreen", w.fullscreen},
          {"maximized", w.maximized},
          {"transparent", w.transparent},
          {"always_on_top", w.always_on_top},
          {"always_on_bottom", w.always_on_bottom},
          {"visible_on_all_workspaces", w.visible_on_all_workspaces},
          {"content_protected", w.content_protected},
          {"skip_taskbar", w.skip_taskbar},
          {"incognito", w.incognito},
          {"zoom_hotkeys_enabled", w.zoom_hotkeys_enabled},
          {"devtools", w.devtools},
          {"user_agent", optional_json(w.user_agent)},
          {"background_color", optional_json(w.background_color)},
          {"theme", optional_json(w.theme)}};
}

Json configuration_json(const weft::Config& config) {
  Json windows = Json::array();
  for (const auto& window : config.app.windows) windows.push_back(window_json(window));
  const weft::SecurityConfig& security = config.app.security;
  return {{"product_name", config.product_name},
          {"version", config.version},
          {"identifier", config.identifier},
          {"app",
           {{"windows", std::move(windows)},
            {"security",
             {{"csp", optional_json(security.csp)},
              {"dev_csp", optional_json(security.dev_csp)},
              {"asset_protocol_enabled", security.asset_protocol_enabled},
              {"asset_protocol_scope", security.asset_protocol_scope},
              {"freeze_prototype", security.freeze_prototype}}},
            {"with_global_script_object", config.app.with_global_script_object}}},
          {"build", {{"dev_url", config.build.dev_url}, {"frontend_dist", config.build.frontend_dist}}},
          {"bundle", {{"icons", config.bundle.icons}}},
          {"plugins", config.plugins}};
}

}  // namespace

int main() {
  const weft::Authority authority = brenox::build_authority();
  Json catalogues = Json::object();
  for (const auto& [name, catalogue] : authority.catalogues()) catalogues[name] = catalogue_json(catalogue);
  Json out = {{"configuration", configuration_json(brenox::configuration())},
              {"catalogues", std::move(catalogues)},
              {"command_set", command_set_json(authority.command_set())}};
  std::cout << out.dump(2) << '\n';
}
