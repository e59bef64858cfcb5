#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "fs/path_check.hpp"

namespace {

namespace fs = std::filesystem;
using weft::plugins::fs::AllowList;
using weft::plugins::fs::check_path;
using weft::plugins::fs::PathScope;

// A real folder tree:
//   chosen.txt  sibling.txt  outside/secret.txt
//   dir/a.txt  dir/sub/b.txt  dir/escape -> outside  dir/dangling -> outside/new.txt
//   dirx/       (shares a prefix with dir)
//   home -> .   (a link to the root, used as $HOME)
class PathCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/weft-path-check-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = fs::canonical(pattern).native();
    for (const char* folder : {"dir/sub", "dirx", "outside"}) fs::create_directories(at(folder));
    for (const char* file :
         {"chosen.txt", "sibling.txt", "outside/secret.txt", "dir/a.txt", "dir/sub/b.txt", "dirx/c.txt"}) {
      std::ofstream(at(file)) << "x";
    }
    fs::create_directory_symlink(at("outside"), at("dir/escape"));
    fs::create_symlink(at("outside/new.txt"), at("dir/dangling"));
    fs::create_directory_symlink(".", at("home"));
    env_ = {{"HOME", at("home")}};
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string at(std::string_view relative) const { return root_ + "/" + std::string(relative); }

  weft::BaseDirs dirs() const {
    return weft::BaseDirs(
        "com.brenox.app",
        [this](const char* name) -> const char* {
          auto found = env_.find(name);
          return found == env_.end() ? nullptr : found->second.c_str();
        },
        "");
  }

  PathScope scope(const std::vector<std::string>& allow, const std::vector<std::string>& deny = {}) {
    auto compiled = PathScope::compile(allow, deny, dirs());
    EXPECT_TRUE(compiled) << compiled.error().message;
    return compiled ? std::move(*compiled) : PathScope();
  }

  // Paths relative to the root; each is checked against `chosen` and the scope.
  void expect_admitted(const AllowList& chosen, const PathScope& scope, const std::vector<std::string>& relative) {
    for (const std::string& path : relative) {
      auto result = check_path(at(path), chosen, scope, PathScope());
      EXPECT_TRUE(result) << path << ": " << (result ? "" : result.error().message);
    }
  }
  void expect_refused(const AllowList& chosen, const PathScope& scope, const std::vector<std::string>& relative) {
    for (const std::string& path : relative) {
      auto result = check_path(at(path), chosen, scope, PathScope());
      ASSERT_FALSE(result) << path << " admitted as " << *result;
      EXPECT_NE(result.error().message.find(at(path)), std::string::npos) << result.error().message;
    }
  }

  std::string root_;
  std::map<std::string, std::string> env_;
};

TEST_F(PathCheck, ChosenFileAdmitsExactlyThatFile) {
  AllowList chosen;
  ASSERT_TRUE(chosen.add_file(at("chosen.txt")));
  expect_admitted(chosen, PathScope(),
                  {"chosen.txt", "/chosen.txt", "dir/../chosen.txt", "home/chosen.txt", "dir/escape/../chosen.txt"});
  expect_refused(chosen, PathScope(),
                 {"sibling.txt", "chosen.txt/", "chosen.txt/x", "", "dir/../sibling.txt", "outside/secret.txt"});
  // The command works on the canonical path, whatever the page wrote.
  EXPECT_EQ(check_path(at("home//dir/./..//chosen.txt"), chosen, PathScope(), PathScope()), at("chosen.txt"));
  EXPECT_FALSE(check_path("chosen.txt", chosen, PathScope(), PathScope()));
}

TEST_F(PathCheck, ChosenFolderAdmitsEverythingBelowIt) {
  AllowList chosen;
  ASSERT_TRUE(chosen.add_folder(at("home/dir/")));
  expect_admitted(chosen, PathScope(),
                  {"dir", "dir/", "dir/a.txt", "dir/sub/b.txt", "dir/new.txt", "dir/new/deeper/c", "dir/sub/../a.txt"});
  // Links and ".." must not lead out of it, nor may a folder that only shares a prefix.
  expect_refused(chosen, PathScope(),
                 {"dir/escape", "dir/escape/secret.txt", "dir/escape/new.txt", "dir/dangling", "dir/../sibling.txt",
                  "dir/../dirx/c.txt", "dir/sub/../../outside/secret.txt", "dir/missing/../../outside/secret.txt",
                  "dirx/c.txt", "."});
}

TEST_F(PathCheck, NewFileChosenInSaveDialog) {
  AllowList chosen;
  auto stored = chosen.add_file(at("home/export.csv"));
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, at("export.csv"));
  expect_admitted(chosen, PathScope(), {"export.csv"});
  std::ofstream(at("export.csv")) << "written";
  expect_admitted(chosen, PathScope(), {"export.csv", "home/export.csv"});
  expect_refused(chosen, PathScope(), {"export.csv2", "export"});
  // A list of a new run knows nothing of the last one.
  expect_refused(AllowList(), PathScope(), {"export.csv"});
  // A file in a folder that does not exist cannot be chosen.
  EXPECT_FALSE(chosen.add_file(at("missing/../export.csv")));
}

// The dialog plug-in adds from its thread while fs commands check from others.
TEST_F(PathCheck, AllowListSharedBetweenThreads) {
  AllowList chosen;
  constexpr int count = 300;
  std::vector<std::jthread> readers;
  for (int r = 0; r < 4; ++r) {
    readers.emplace_back([&] {
      for (int i = 0; i < count; ++i) chosen.admits(at("new-" + std::to_string(i)));
    });
  }
  for (int i = 0; i < count; ++i) ASSERT_TRUE(chosen.add_file(at("new-" + std::to_string(i))));
  readers.clear();
  for (int i = 0; i < count; ++i) EXPECT_TRUE(chosen.admits(at("new-" + std::to_string(i))));
}

TEST_F(PathCheck, ScopeDepths) {
  const PathScope index = scope({"$HOME"});
  const PathScope entries = scope({"$HOME", "$HOME/*"});
  const PathScope recursive = scope({"$HOME", "$HOME/**"});
  const PathScope text_files = scope({"$HOME/**/*.txt"});
  const AllowList none;
  expect_admitted(none, index, {"", "home"});
  expect_refused(none, index, {"chosen.txt"});
  // "dir/escape" is the folder "outside", an entry of the root too.
  expect_admitted(none, entries, {"", "chosen.txt", "dir", "new.txt", "dir/escape"});
  expect_refused(none, entries, {"dir/a.txt", "dir/sub/b.txt", "dir/escape/secret.txt"});
  expect_admitted(none, recursive, {"dir/a.txt", "dir/sub/b.txt", "dir/escape/secret.txt", "x/y/z"});
  expect_refused(none, recursive, {"../outside-of-root"});
  expect_admitted(none, text_files, {"chosen.txt", "dir/sub/b.txt"});
  expect_refused(none, text_files, {"dir", "dir/sub"});
}

TEST_F(PathCheck, DenyWinsOverEveryAllow) {
  AllowList chosen;
  ASSERT_TRUE(chosen.add_folder(at("outside")));
  ASSERT_TRUE(chosen.add_file(at("chosen.txt")));
  const PathScope both = scope({"$HOME/**"}, {"$HOME/outside/**", "$HOME/chosen.txt"});
  expect_refused(chosen, both,
                 {"outside", "outside/secret.txt", "dir/escape/secret.txt", "chosen.txt", "home/chosen.txt"});
  expect_admitted(chosen, both, {"sibling.txt", "dir/a.txt"});
  // A deny in the catalogue's scope counts as much as one in the command's scope.
  EXPECT_FALSE(check_path(at("dir/a.txt"), chosen, scope({"$HOME/**"}), scope({}, {"$HOME/dir/*"})));
}

TEST_F(PathCheck, ScopeFolderWithoutValueOnThisMachine) {
  // No XDG_RUNTIME_DIR: an allow pattern over it admits nothing, a deny pattern cannot be kept.
  auto allow = PathScope::compile({"$RUNTIME/**", "$HOME/*"}, {}, dirs());
  ASSERT_TRUE(allow);
  EXPECT_TRUE(allow->allows(at("chosen.txt")));
  EXPECT_FALSE(PathScope::compile({"$HOME/*"}, {"$RUNTIME/**"}, dirs()));
}

TEST_F(PathCheck, MalformedScopes) {
  for (const char* bad : {"relative/*", "$NOPE/*", "$HOME/../*", "$HOME/./x", "$HOME*"}) {
    EXPECT_FALSE(PathScope::compile({bad}, {}, dirs())) << bad;
  }
  using weft::Json;
  const Json allow = Json::array({{{"path", "$HOME/*"}}});
  auto parsed = PathScope::from_json(allow, Json(), dirs());
  ASSERT_TRUE(parsed);
  EXPECT_TRUE(parsed->allows(at("chosen.txt")));
  for (const Json& bad :
       {Json("$HOME/*"), Json::array({"$HOME/*"}), Json::array({{{"url", "x"}}}), Json::array({{{"path", 1}}})}) {
    EXPECT_FALSE(PathScope::from_json(Json::array(), bad, dirs())) << bad.dump();
  }
}

}  // namespace
