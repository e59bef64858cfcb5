// Admission of single calls by the program's authority, and by authorities over small sets.
#include <gtest/gtest.h>

#include "brenox/build_settings.hpp"
#include "brenox/grants.hpp"
#include "weft/capability.hpp"

namespace {

const weft::Authority& program() {
  static const weft::Authority authority = brenox::build_authority();
  return authority;
}

weft::Caller local_page(std::string_view window) { return {window, window, true, "weft://localhost/index.html"}; }

bool admitted(const weft::Authority& authority, std::string_view family, std::string_view command,
              const weft::Caller& caller) {
  return authority.admit_command(family, command, caller).has_value();
}

TEST(Authority, AdmitsGrantedCommandsOfLocalPagesOfMain) {
  using Calls = std::pair<const char*, const char*>[];
  for (const auto& [family, command] : Calls{{"window", "minimize"},
                                             {"window", "start_dragging"},
                                             {"window", "internal_toggle_maximize"},
                                             {"app", "weft_version"},
                                             {"fs", "write_file"},
                                             {"fs", "scope-app-index"},
                                             {"http", "fetch"},
                                             {"shell", "open"},
                                             {"webview", "set_webview_zoom"}}) {
    EXPECT_TRUE(admitted(program(), family, command, local_page("main"))) << family << command;
  }
  for (const auto& [family, command] : Calls{{"window", "destroy"},
                                             {"window", "set_title"},
                                             {"window", "center"},
                                             {"window", "unminimize"},
                                             {"log", "log"},
                                             {"shell", "execute"},
                                             {"shell", "spawn"},
                                             {"app", "app_hide"},
                                             {"deep-link", "register"},
                                             {"fs", "read"},
                                             {"core:window", "minimize"},
                                             {"window", "Minimize"}}) {
    EXPECT_FALSE(admitted(program(), family, command, local_page("main"))) << family << command;
  }
}

TEST(Authority, WindowLabelsAreMatchedByThePatterns) {
  for (const char* label : {"main", "window-3-1700000000000", "window-1700000000000", "window-"})
    EXPECT_TRUE(admitted(program(), "window", "minimize", local_page(label))) << label;
  for (const char* label : {"Main", "window", "settings", "windows-1", ""})
    EXPECT_FALSE(admitted(program(), "window", "minimize", local_page(label))) << label;
}

TEST(Authority, RemotePagesAreRefusedEvenForFetch) {
  const std::string app_page = std::string("https://") + brenox::build::kAppHost + "/index.html";
  for (const char* command : {"fetch", "fetch_send"}) {
    EXPECT_FALSE(admitted(program(), "http", command, {"main", "main", false, app_page})) << command;
  }
  const weft::Caller remote{"main", "main", false, "http://localhost/"};
  EXPECT_FALSE(admitted(program(), "window", "minimize", remote));
}

TEST(Authority, DoubledEntriesAndScopes) {
  auto maximized = program().admit_command("window", "is_maximized", local_page("main"));
  ASSERT_TRUE(maximized);
  ASSERT_EQ(maximized->size(), 2u);
  EXPECT_EQ(*(*maximized)[0], *(*maximized)[1]);
  EXPECT_FALSE((*maximized)[0]->scope_id);
  EXPECT_EQ(program().admitted_scope(*maximized), weft::ResolvedScope{});

  auto fetch = program().admit_command("http", "fetch", local_page("window-1"));
  ASSERT_TRUE(fetch);
  auto scope = program().admitted_scope(*fetch);
  EXPECT_EQ(scope.allow.size(), 2u);
  EXPECT_TRUE(scope.deny.empty());

  EXPECT_EQ(program().catalogue_scope("fs"), weft::ResolvedScope{});
  EXPECT_EQ(program().catalogue_scope("nothing"), weft::ResolvedScope{});
  EXPECT_EQ(program().catalogues().size(), 20u);
}

TEST(Authority, CommandsOfNoFamilyAreNotHeldAgainstTheSet) {
  auto own = program().admit_command("", "greet", local_page("main"));
  ASSERT_TRUE(own);
  EXPECT_TRUE(own->empty());
}

TEST(Authority, DenialWinsOverEveryGrant) {
  auto catalogues = brenox::build_catalogues();
  auto set = weft::resolve_capability(
      {{"main"}, {}, {{"dialog:default"}, {"dialog:allow-message"}, {"dialog:deny-ask"}}}, catalogues);
  ASSERT_TRUE(set);
  weft::Authority authority(std::move(catalogues), std::move(*set));
  EXPECT_FALSE(admitted(authority, "dialog", "message", local_page("main")));
  EXPECT_TRUE(admitted(authority, "dialog", "save", local_page("main")));
}

TEST(Authority, WebviewPatternsAdmitByTheWebviewLabel) {
  auto catalogues = brenox::build_catalogues();
  auto set = weft::resolve_capability({{}, {"panel-*"}, {{"core:window:allow-hide"}}}, catalogues);
  ASSERT_TRUE(set);
  weft::Authority authority(std::move(catalogues), std::move(*set));
  EXPECT_TRUE(admitted(authority, "window", "hide", {"main", "panel-1", true, ""}));
  EXPECT_FALSE(admitted(authority, "window", "hide", {"panel-1", "main", true, ""}));
}

TEST(Authority, AnEmptyAuthorityAdmitsNothing) {
  const weft::Authority none;
  EXPECT_FALSE(admitted(none, "window", "minimize", local_page("main")));
  EXPECT_TRUE(none.catalogues().empty());
}

}  // namespace
