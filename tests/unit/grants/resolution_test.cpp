// Resolving capabilities over the program's catalogues: the program's own capability against its
// figures, and small capabilities that show how grants, denials and scopes combine.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <tuple>

#include "brenox/build_settings.hpp"
#include "brenox/capability.hpp"
#include "brenox/grants.hpp"

namespace {

using Strings = std::vector<std::string>;
using weft::Grant;

const weft::CatalogueMap& catalogues() {
  static const weft::CatalogueMap map = brenox::build_catalogues();
  return map;
}

const weft::ResolvedCommandSet& program_set() {
  static const weft::ResolvedCommandSet set = [] {
    auto capability = brenox::program_capability();
    EXPECT_TRUE(capability) << capability.error().message;
    auto resolved = weft::resolve_capability(*capability, catalogues());
    EXPECT_TRUE(resolved) << resolved.error().message;
    return std::move(*resolved);
  }();
  return set;
}

weft::Result<weft::ResolvedCommandSet> resolve(std::vector<Grant> grants) {
  return weft::resolve_capability({{"main"}, {}, std::move(grants)}, catalogues());
}

weft::ResolvedCommandSet resolve_ok(std::vector<Grant> grants) {
  auto set = resolve(std::move(grants));
  EXPECT_TRUE(set) << set.error().message;
  return set ? std::move(*set) : weft::ResolvedCommandSet{};
}

std::map<std::string, Strings> by_family(const weft::CommandMap& commands) {
  std::map<std::string, Strings> families;
  for (const auto& [key, entries] : commands) families[key.family].push_back(key.command);
  return families;
}

weft::ScopeValue url(const char* text) {
  weft::ScopeValue::Map map;
  map.emplace("url", text);
  return map;
}

TEST(ProgramGrants, AllowedCommandsFamilyByFamily) {
  const std::map<std::string, Strings> expected = {
      {"app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows",
        "version", "weft_version"}},
      {"deep-link", {"get_current"}},
      {"dialog", {"message", "open", "save"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"fs",
       {"exists", "mkdir", "open", "read_dir", "read_file", "read_text_file", "read_text_file_lines",
        "read_text_file_lines_next", "scope-app-index", "scope-app-recursive", "write", "write_file"}},
      {"http", {"fetch", "fetch_cancel", "fetch_cancel_body", "fetch_read_body", "fetch_send"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu",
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
        "text"}},
      {"notification",
       {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active", "get_pending",
        "is_permission_granted", "list_channels", "notify", "permission_state", "register_action_types",
        "register_listener", "remove_active", "request_permission", "show"}},
      {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
      {"process", {"exit", "restart"}},
      {"resources", {"close"}},
      {"shell", {"open"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template", "set_menu",
        "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
      {"updater", {"check", "download", "download_and_install", "install"}},
      {"webview",
       {"create_webview_window", "get_all_webviews", "internal_toggle_devtools", "set_webview_zoom", "webview_position",
        "webview_size"}},
      {"window",
       {"activity_name",
        "available_monitors",
        "close",
        "current_monitor",
        "cursor_position",
        "get_all_windows",
        "hide",
        "inner_position",
        "inner_size",
        "internal_toggle_maximize",
        "is_always_on_top",
        "is_closable",
        "is_decorated",
        "is_enabled",
        "is_focused",
        "is_fullscreen",
        "is_maximizable",
        "is_maximized",
        "is_minimizable",
        "is_minimized",
        "is_resizable",
        "is_visible",
        "maximize",
        "minimize",
        "monitor_from_point",
        "outer_position",
        "outer_size",
        "primary_monitor",
        "scale_factor",
        "scene_identifier",
        "set_fullscreen",
        "show",
        "start_dragging",
        "theme",
        "title",
        "toggle_maximize",
        "unmaximize"}},
      {"window-state", {"filename", "restore_state", "save_window_state"}},
  };
  EXPECT_EQ(by_family(program_set().allowed), expected);
  EXPECT_TRUE(program_set().denied.empty());
  EXPECT_FALSE(program_set().check_app_commands);
}

// The program starts from the set the build step resolved: it is the capability resolved now.
using Flat = std::vector<std::tuple<std::string, std::string, std::vector<weft::ResolvedCommand>>>;

Flat flat(const weft::CommandMap& commands) {
  Flat out;
  for (const auto& [key, entries] : commands) out.emplace_back(key.family, key.command, entries);
  return out;
}

TEST(ProgramGrants, TheBuiltSetIsTheCapabilityResolved) {
  const weft::ResolvedCommandSet built = brenox::resolved_command_set();
  EXPECT_EQ(flat(built.allowed), flat(program_set().allowed));
  EXPECT_EQ(flat(built.denied), flat(program_set().denied));
  EXPECT_EQ(built.scopes, program_set().scopes);
  EXPECT_TRUE(std::ranges::equal(built.global_scopes, program_set().global_scopes));
  EXPECT_EQ(built.check_app_commands, program_set().check_app_commands);
  EXPECT_EQ(brenox::build_authority().command_set().allowed.size(), program_set().allowed.size());
}

TEST(ProgramGrants, EveryEntryIsLocalToMainAndFurtherWindows) {
  std::size_t keys = 0, entries = 0;
  for (const auto& [key, list] : program_set().allowed) {
    ++keys;
    entries += list.size();
    bool doubled = key.family == "window" && (key.command == "is_maximized" || key.command == "is_fullscreen");
    ASSERT_EQ(list.size(), doubled ? 2u : 1u) << key.family << " " << key.command;
    EXPECT_EQ(list.front(), list.back());
    ASSERT_EQ(list.front().windows.size(), 2u);
    EXPECT_EQ(list.front().windows[0].text(), "main");
    EXPECT_EQ(list.front().windows[1].text(), "window-*");
    EXPECT_TRUE(list.front().webviews.empty());
    EXPECT_EQ(list.front().scope_id.has_value(), key.family == "http");
  }
  EXPECT_EQ(keys, 150u);
  EXPECT_EQ(entries, 152u);
}

TEST(ProgramGrants, HttpCommandsEachHoldTheirOwnCopyOfTheUrlScope) {
  const auto& set = program_set();
  const std::pair<const char*, std::uint64_t> ids[] = {
      {"fetch", 1}, {"fetch_cancel", 2}, {"fetch_send", 3}, {"fetch_read_body", 4}, {"fetch_cancel_body", 5}};
  const std::string host = brenox::build::kAppHost, domain = brenox::build::kProductDomain;
  const weft::ResolvedScope expected{
      {url(("https://" + host + "/**").c_str()), url(("https://*." + domain + "/**").c_str())}, {}};
  ASSERT_EQ(set.scopes.size(), 5u);
  for (const auto& [command, id] : ids) {
    EXPECT_EQ(set.allowed.find(weft::CommandKeyView{"http", command})->second.front().scope_id, id);
    EXPECT_EQ(set.scopes.at(id), expected) << command;
  }
  ASSERT_EQ(set.global_scopes.size(), 1u);
  EXPECT_EQ(set.global_scopes.at("fs"), weft::ResolvedScope{});
}

TEST(Resolution, ScopeIdsFollowTheHttpDefaultSetWhateverTheOrderOfOtherGrants) {
  const Grant http{"http:default", std::vector{url("https://x/**")}, std::nullopt};
  auto set = resolve_ok({{"fs:default"}, http, {"core:default"}});
  const auto& send = set.allowed.find(weft::CommandKeyView{"http", "fetch_send"})->second;
  EXPECT_EQ(send.front().scope_id, 3u);
  EXPECT_EQ(set.scopes.size(), 5u);
}

TEST(Resolution, DenialsOfDialogAliasesAndFileSystemWrites) {
  auto dialog = resolve_ok({{"dialog:allow-message"}, {"dialog:deny-confirm"}});
  EXPECT_TRUE(dialog.allowed.contains(weft::CommandKeyView{"dialog", "message"}));
  EXPECT_TRUE(dialog.denied.contains(weft::CommandKeyView{"dialog", "message"}));

  auto write = resolve_ok({{"fs:allow-write-file"}, {"fs:deny-write-file"}});
  EXPECT_EQ(by_family(write.allowed)["fs"], (Strings{"open", "write", "write_file"}));
  EXPECT_EQ(by_family(write.denied)["fs"], Strings{"write_file"});
}

TEST(Resolution, CommandlessPermissionsGoToTheGlobalScope) {
  auto download = resolve_ok({{"fs:allow-download-write"}});
  EXPECT_EQ(by_family(download.allowed)["fs"].size(), 10u);
  EXPECT_TRUE(download.scopes.empty());
  weft::ScopeValue::Map folder, entries;
  folder.emplace("path", "$DOWNLOAD");
  entries.emplace("path", "$DOWNLOAD/*");
  EXPECT_EQ(download.global_scopes.at("fs"), (weft::ResolvedScope{{folder, entries}, {}}));

  auto deny_default = resolve_ok({{"fs:deny-default"}});
  EXPECT_TRUE(deny_default.allowed.empty() && deny_default.denied.empty());
  EXPECT_EQ(deny_default.global_scopes.at("fs"), weft::ResolvedScope{});

  auto scope_only = resolve_ok({{"fs:scope"}});
  EXPECT_TRUE(scope_only.allowed.empty() && scope_only.scopes.empty());
}

TEST(Resolution, RejectsBadGrantsAndPatterns) {
  EXPECT_FALSE(resolve({{"fs:allow-teleport"}}));
  EXPECT_FALSE(resolve({{"nowhere:default"}}));
  EXPECT_FALSE(resolve({{"default"}}));  // a grant must name its catalogue
  EXPECT_FALSE(weft::resolve_capability({{"main", ""}, {}, {{"core:default"}}}, catalogues()));
}

TEST(Capability, ReadsGrantsAndRefusesRemotePages) {
  auto capability = weft::capability_from_json(weft::Json::parse(R"({
      "windows": ["main"], "local": true, "remote": [],
      "permissions": ["core:default",
                      {"identifier": "http:default", "allow": [{"url": "https://a/**"}]}]})"));
  ASSERT_TRUE(capability) << capability.error().message;
  ASSERT_EQ(capability->grants.size(), 2u);
  EXPECT_FALSE(capability->grants[0].allow);
  EXPECT_EQ(capability->grants[1].allow, std::vector{url("https://a/**")});
  EXPECT_FALSE(capability->grants[1].deny);

  const char* refused[] = {
      R"({"windows": ["main"], "remote": ["https://a/*"], "permissions": []})",
      R"({"windows": ["main"], "local": false, "permissions": []})",
      R"({"windows": ["main"], "permissions": [], "identifier": "x"})",
      R"({"windows": ["main"], "permissions": [{"identifier": "fs:default", "allow": {}}]})",
      R"({"windows": "main", "permissions": []})",
  };
  for (const char* text : refused) {
    EXPECT_FALSE(weft::capability_from_json(weft::Json::parse(text))) << text;
  }
}

}  // namespace
