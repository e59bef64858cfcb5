// The twenty catalogues of the program against their figures, and the entries that depart from
// the allow/deny pair rule.
#include <gtest/gtest.h>

#include <algorithm>

#include "brenox/grants.hpp"
#include "weft/glob.hpp"

namespace {

using Strings = std::vector<std::string>;

const weft::CatalogueMap& catalogues() {
  static const weft::CatalogueMap map = brenox::build_catalogues();
  return map;
}

const weft::CommandPermission& permission(std::string_view catalogue, std::string_view id) {
  return weft::find_catalogue(catalogues(), catalogue)->permissions.find(id)->second;
}

Strings reached(std::string_view reference) {
  auto result = weft::expand_reference(catalogues(), reference);
  EXPECT_TRUE(result) << result.error().message;
  Strings ids;
  for (const auto& r : *result) ids.push_back(r.permission->identifier);
  return ids;
}

TEST(Catalogues, TwentyInByteOrderWithTheirCounts) {
  struct Figures {
    const char* name;
    std::size_t permissions;
    std::size_t sets;
    std::size_t default_members;
  };
  const Figures expected[] = {{"core", 0, 0, 9},           {"core:app", 30, 0, 8},   {"core:event", 8, 0, 4},
                              {"core:image", 10, 0, 5},    {"core:menu", 44, 0, 22}, {"core:path", 16, 0, 8},
                              {"core:resources", 2, 0, 1}, {"core:tray", 24, 0, 12}, {"core:webview", 36, 0, 4},
                              {"core:window", 156, 0, 28}, {"deep-link", 8, 0, 1},   {"dialog", 10, 0, 3},
                              {"fs", 140, 151, 3},         {"http", 10, 0, 5},       {"log", 2, 0, 1},
                              {"notification", 32, 0, 16}, {"process", 4, 0, 2},     {"shell", 10, 0, 1},
                              {"updater", 8, 0, 4},        {"window-state", 6, 0, 3}};
  ASSERT_EQ(catalogues().size(), std::size(expected));
  std::size_t permissions = 0, sets = 0;
  auto it = catalogues().begin();
  for (const auto& figures : expected) {
    const auto& [name, catalogue] = *it++;
    EXPECT_EQ(name, figures.name);
    EXPECT_EQ(catalogue.permissions.size(), figures.permissions) << name;
    EXPECT_EQ(catalogue.sets.size(), figures.sets) << name;
    ASSERT_TRUE(catalogue.default_set) << name;
    EXPECT_EQ(catalogue.default_set->identifier, "default");
    EXPECT_EQ(catalogue.default_set->description, "");
    EXPECT_EQ(catalogue.default_set->members.size(), figures.default_members) << name;
    EXPECT_FALSE(catalogue.global_scope_schema) << name;
    permissions += catalogue.permissions.size();
    sets += catalogue.sets.size();
  }
  EXPECT_EQ(permissions, 556u);
  EXPECT_EQ(sets, 151u);
  EXPECT_TRUE(weft::check_catalogues(catalogues()));
}

TEST(Catalogues, NoEntryCarriesVersionDescriptionOrPlatforms) {
  std::size_t scoped = 0;
  for (const auto& [name, catalogue] : catalogues()) {
    for (const auto& [id, p] : catalogue.permissions) {
      EXPECT_EQ(p.version, 0u);
      EXPECT_FALSE(p.description || p.platforms || p.denied_scope) << name << ":" << id;
      EXPECT_EQ(id.find('_'), std::string::npos) << id;
      for (const auto& command : p.allowed_commands) {
        if (!command.starts_with("scope-")) {
          EXPECT_EQ(command.find('-'), std::string::npos) << command;
        }
      }
      scoped += p.allowed_scope.has_value();
    }
  }
  EXPECT_EQ(scoped, 75u);  // the path scopes of "fs"
}

TEST(Catalogues, CoreDefaultReachesTheNineFamilyDefaults) {
  const auto& core = catalogues().at("core");
  EXPECT_EQ(core.default_set->members[2], "core:window:default");
  auto result = weft::expand_reference(catalogues(), "core:default");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->size(), 92u);
  for (const auto& r : *result) {
    EXPECT_EQ(r.permission->allowed_commands.size(), 1u) << r.permission->identifier;
    EXPECT_TRUE(r.permission->denied_commands.empty());
  }
  auto window_count = std::ranges::count_if(*result, [](auto& r) { return r.catalogue == "core:window"; });
  EXPECT_EQ(window_count, 28);
}

TEST(Catalogues, AllowDenyPairsNameExactlyTheirCommand) {
  EXPECT_EQ(permission("core:window", "allow-set-visible-on-all-workspaces").allowed_commands,
            Strings{"set_visible_on_all_workspaces"});
  EXPECT_EQ(permission("core:window", "deny-maximize").denied_commands, Strings{"maximize"});
  EXPECT_TRUE(permission("core:window", "deny-maximize").allowed_commands.empty());
  EXPECT_EQ(permission("shell", "allow-stdin-write").allowed_commands, Strings{"stdin_write"});
  EXPECT_EQ(permission("updater", "allow-download-and-install").allowed_commands, Strings{"download_and_install"});
  EXPECT_EQ(permission("core:app", "allow-weft-version").allowed_commands, Strings{"weft_version"});
  EXPECT_EQ(permission("core:resources", "deny-close").denied_commands, Strings{"close"});
  EXPECT_FALSE(catalogues().at("core:window").permissions.contains("allow-set_title"));
}

TEST(Catalogues, DialogAskAndConfirmStandForMessage) {
  for (const char* id : {"allow-ask", "allow-confirm", "allow-message"}) {
    EXPECT_EQ(permission("dialog", id).allowed_commands, Strings{"message"}) << id;
    EXPECT_TRUE(permission("dialog", id).denied_commands.empty());
  }
  for (const char* id : {"deny-ask", "deny-confirm", "deny-message"})
    EXPECT_EQ(permission("dialog", id).denied_commands, Strings{"message"}) << id;
  EXPECT_EQ(reached("dialog:default"), (Strings{"allow-message", "allow-save", "allow-open"}));
}

TEST(Catalogues, FileSystemDeparturesAndOperationGroups) {
  EXPECT_EQ(permission("fs", "allow-write-file").allowed_commands, (Strings{"write_file", "open", "write"}));
  EXPECT_EQ(permission("fs", "deny-write-file").denied_commands, Strings{"write_file"});
  EXPECT_EQ(permission("fs", "allow-read-text-file-lines").allowed_commands,
            (Strings{"read_text_file_lines", "read_text_file_lines_next"}));
  EXPECT_EQ(permission("fs", "allow-read-text-file-lines-next").allowed_commands, Strings{"read_text_file_lines_next"});

  auto has = [](const char* group, const char* command) {
    return std::ranges::count(permission("fs", group).allowed_commands, command) == 1;
  };
  EXPECT_TRUE(has("read-all", "watch") && has("read-all", "unwatch") && !has("read-all", "size"));
  EXPECT_TRUE(has("read-meta", "size") && has("read-meta", "read_dir") && !has("read-meta", "read_file"));
  Strings write_all = permission("fs", "write-all").allowed_commands;
  std::erase(write_all, "mkdir");
  EXPECT_EQ(write_all, permission("fs", "write-files").allowed_commands);
}

TEST(Catalogues, FileSystemSetsJoinAGroupToAPathScope) {
  const auto& fs = catalogues().at("fs");
  for (const auto& [id, set] : fs.sets) {
    EXPECT_EQ(set.members.size(), 2u) << id;
    EXPECT_EQ(set.description, "");
    for (const auto& member : set.members) EXPECT_TRUE(fs.permissions.contains(member)) << member;
  }
  EXPECT_EQ(fs.sets.at("allow-download-meta").members, (Strings{"read-meta", "scope-download-index"}));
  EXPECT_EQ(fs.sets.at("allow-download-read").members, (Strings{"read-all", "scope-download"}));
  EXPECT_EQ(fs.sets.begin()->first, "allow-app-meta");
  EXPECT_EQ(fs.sets.rbegin()->first, "deny-default");
  EXPECT_EQ(std::next(fs.sets.rbegin())->first, "allow-video-write-recursive");
  EXPECT_EQ(reached("fs:default"), (Strings{"create-app-specific-dirs", "read-app-specific-dirs-recursive",
                                            "deny-webview-data-linux", "deny-webview-data-windows"}));
  EXPECT_EQ(reached("fs:allow-app-read-recursive"), (Strings{"read-all", "scope-app-recursive"}));

  // Byte order: "scope-app-index" and "scope-app-recursive" come before "scope-appcache".
  auto index = fs.permissions.find("scope-app-index");
  EXPECT_EQ(std::next(index)->first, "scope-app-recursive");
  EXPECT_EQ(std::next(index, 2)->first, "scope-appcache");
}

std::vector<std::string> paths_of(const weft::CommandPermission& scope) {
  std::vector<std::string> paths;
  for (const auto& value : *scope.allowed_scope) paths.push_back(*value.find("path")->as_text());
  return paths;
}

TEST(Catalogues, PathScopesReachTheirDepth) {
  EXPECT_EQ(paths_of(permission("fs", "scope-app-index")),
            (Strings{"$APPCONFIG", "$APPDATA", "$APPLOCALDATA", "$APPCACHE", "$APPLOG"}));
  EXPECT_EQ(paths_of(permission("fs", "scope-app")).size(), 10u);
  EXPECT_EQ(paths_of(permission("fs", "scope-download")), (Strings{"$DOWNLOAD", "$DOWNLOAD/*"}));

  // With the variable resolved, each depth admits what its name says.
  auto admits = [](const char* scope, const std::string& path) {
    return std::ranges::any_of(paths_of(permission("fs", scope)), [&](std::string pattern) {
      pattern.replace(0, std::string_view("$DOWNLOAD").size(), "/home/u/Downloads");
      return weft::glob_match_path(pattern, path);
    });
  };
  const std::string folder = "/home/u/Downloads";
  struct Case {
    const char* scope;
    bool folder, child, grandchild;
  } cases[] = {{"scope-download-index", true, false, false},
               {"scope-download", true, true, false},
               {"scope-download-recursive", true, true, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(admits(c.scope, folder), c.folder) << c.scope;
    EXPECT_EQ(admits(c.scope, folder + "/a.txt"), c.child) << c.scope;
    EXPECT_EQ(admits(c.scope, folder + "/sub/a.txt"), c.grandchild) << c.scope;
    EXPECT_FALSE(admits(c.scope, "/home/u/Downloads-old/a.txt")) << c.scope;
  }
}

}  // namespace
