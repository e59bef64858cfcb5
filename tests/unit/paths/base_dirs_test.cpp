/*
 * Tests BaseDirs, which turns each BaseDirectory into an absolute folder, and the helpers around
 * it: parse_user_dirs and the conversions between directories, words and path variables. BaseDirs
 * reads variables only through the lookup callback it is given, and dirs_for feeds it a fixed map,
 * so no test depends on the real environment. The ConfigFolder fixture writes user-dirs.dirs into
 * a scratch folder, and pointing XDG_CONFIG_HOME there makes BaseDirs read that file for the user
 * folders. resolve returns an expected-like result: failures are checked by its boolean value and,
 * where it matters, by the text of the error message.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "weft/base_dirs.hpp"
#include "weft/user_dirs.hpp"

namespace {

using weft::BaseDirectory;
using weft::BaseDirs;
using Env = std::map<std::string, std::string>;

// Appended as a single folder name to every App* folder, for example "/x/data" plus the identifier
// for AppData.
constexpr const char* app_id = "com.brenox.app";

// The lookup answers nullptr for any name missing from the map, and BaseDirs treats that as an
// unset variable. With no HOME set, Home and every folder that defaults below it fail to resolve.
// The executable path defaults to one inside a folder so that Resource resolves to that folder.
BaseDirs dirs_for(const Env& env, std::string_view executable = "/opt/brenox/bin/brenox") {
  return BaseDirs(
      app_id,
      [&env](const char* name) -> const char* {
        auto found = env.find(name);
        return found == env.end() ? nullptr : found->second.c_str();
      },
      executable);
}

// A scratch folder that serves as the configuration folder holding user-dirs.dirs.
class ConfigFolder : public ::testing::Test {
 protected:
  // mkdtemp rewrites the XXXXXX in place, so the pattern has to be a writable array. ASSERT_NE in
  // SetUp stops the test before it uses an empty root_.
  void SetUp() override {
    char pattern[] = "/tmp/weft-base-dirs-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  // The temporary stream closes at the end of the statement, so the file is complete before a test
  // builds BaseDirs.
  void write_user_dirs(const std::string& text) { std::ofstream(root_ / "user-dirs.dirs") << text; }

  std::filesystem::path root_;
};

// Absolute variables are used after normalising, so "/x/config/" loses its trailing slash and
// "/x//cache" its double slash. AppLog is the state folder plus the identifier plus "logs", and
// Font is the data folder plus "fonts". No variable sets Executable, so it stays $HOME/.local/bin.
// Resource is the folder that holds the executable path.
TEST(BaseDirs, XdgVariablesWhenSet) {
  const BaseDirs dirs = dirs_for({{"HOME", "/home/u"},
                                  {"XDG_CONFIG_HOME", "/x/config/"},
                                  {"XDG_DATA_HOME", "/x/data"},
                                  {"XDG_CACHE_HOME", "/x//cache"},
                                  {"XDG_STATE_HOME", "/x/state"},
                                  {"XDG_RUNTIME_DIR", "/run/user/1000"},
                                  {"TMPDIR", "/x/tmp"}});
  const std::pair<BaseDirectory, const char*> expected[] = {
      {BaseDirectory::AppConfig, "/x/config/com.brenox.app"},
      {BaseDirectory::AppData, "/x/data/com.brenox.app"},
      {BaseDirectory::AppLocalData, "/x/data/com.brenox.app"},
      {BaseDirectory::AppCache, "/x/cache/com.brenox.app"},
      {BaseDirectory::AppLog, "/x/state/com.brenox.app/logs"},
      {BaseDirectory::Config, "/x/config"},
      {BaseDirectory::Data, "/x/data"},
      {BaseDirectory::LocalData, "/x/data"},
      {BaseDirectory::Cache, "/x/cache"},
      {BaseDirectory::Log, "/x/state"},
      {BaseDirectory::Font, "/x/data/fonts"},
      {BaseDirectory::Executable, "/home/u/.local/bin"},
      {BaseDirectory::Home, "/home/u"},
      {BaseDirectory::Runtime, "/run/user/1000"},
      {BaseDirectory::Temp, "/x/tmp"},
      {BaseDirectory::Resource, "/opt/brenox/bin"},
  };
  for (const auto& [dir, folder] : expected) {
    // The word names the failing directory in the assertion message.
    EXPECT_EQ(dirs.resolve(dir), folder) << weft::base_directory_word(dir);
  }
}

// An empty XDG_CONFIG_HOME and a relative XDG_DATA_HOME are both ignored and fall back to the
// defaults under HOME. The trailing slash of "/home/u/" produces no double slash. Temp falls back
// to "/tmp" when TMPDIR is unset.
TEST(BaseDirs, DefaultsBelowHomeWhenUnsetEmptyOrRelative) {
  const BaseDirs dirs = dirs_for({{"HOME", "/home/u/"}, {"XDG_CONFIG_HOME", ""}, {"XDG_DATA_HOME", "relative/data"}});
  EXPECT_EQ(dirs.resolve(BaseDirectory::AppConfig), "/home/u/.config/com.brenox.app");
  EXPECT_EQ(dirs.resolve(BaseDirectory::AppData), "/home/u/.local/share/com.brenox.app");
  EXPECT_EQ(dirs.resolve(BaseDirectory::AppCache), "/home/u/.cache/com.brenox.app");
  EXPECT_EQ(dirs.resolve(BaseDirectory::AppLog), "/home/u/.local/state/com.brenox.app/logs");
  EXPECT_EQ(dirs.resolve(BaseDirectory::Temp), "/tmp");
  // XDG gives no default for the runtime folder, and the user folders need user-dirs.dirs.
  EXPECT_FALSE(dirs.resolve(BaseDirectory::Runtime));
  for (BaseDirectory dir : {BaseDirectory::Download, BaseDirectory::Desktop, BaseDirectory::Audio}) {
    const auto& folder = dirs.resolve(dir);
    ASSERT_FALSE(folder);
    EXPECT_NE(folder.error().message.find("user-dirs.dirs"), std::string::npos);
  }
}

// A relative HOME is refused just as an unset one is, so Home, the App* folders that would default
// under it, and Executable all fail. The empty executable path leaves Resource unresolved. AppData
// still works because XDG_DATA_HOME is absolute.
TEST(BaseDirs, WithoutHomeOnlyExplicitFoldersResolve) {
  const BaseDirs dirs = dirs_for({{"HOME", "relative"}, {"XDG_DATA_HOME", "/x/data"}}, "");
  EXPECT_FALSE(dirs.resolve(BaseDirectory::Home));
  EXPECT_FALSE(dirs.resolve(BaseDirectory::AppConfig));
  EXPECT_FALSE(dirs.resolve(BaseDirectory::Executable));
  EXPECT_FALSE(dirs.resolve(BaseDirectory::Resource));
  EXPECT_EQ(dirs.resolve(BaseDirectory::AppData), "/x/data/com.brenox.app");
}

// An empty identifier, "..", or one containing a slash makes only the App* folders fail. The
// lookup answers "/home/u" for every name, so Data comes straight from XDG_DATA_HOME.
TEST(BaseDirs, IdentifierMustBeOneFolderName) {
  for (const char* bad : {"", "..", "a/b"}) {
    const BaseDirs dirs(
        bad, [](const char*) -> const char* { return "/home/u"; }, "");
    EXPECT_FALSE(dirs.resolve(BaseDirectory::AppData)) << bad;
    EXPECT_EQ(dirs.resolve(BaseDirectory::Data), "/home/u") << bad;  // every XDG variable set
  }
}

// The file covers a leading indent, $HOME and ${HOME}, an unquoted value, a space inside quotes,
// and a trailing slash that gets dropped. XDG_VIDEOS_DIR appears twice, and the later entry wins.
TEST_F(ConfigFolder, UserFoldersFromUserDirsFile) {
  write_user_dirs(
      "# written by xdg-user-dirs-update\n"
      "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
      "  XDG_DOWNLOAD_DIR=\"$HOME/Down loads/\"\n"
      "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n"
      "XDG_MUSIC_DIR=\"${HOME}/Music\"\n"
      "XDG_PICTURES_DIR=$HOME/Pictures\n"
      "XDG_VIDEOS_DIR=\"$HOME/Old\"\n"
      "XDG_VIDEOS_DIR=\"$HOME/Videos\"\n"
      "XDG_TEMPLATES_DIR=\"$HOME/\"\n"
      "XDG_PUBLICSHARE_DIR=\"Public\"\n");
  const BaseDirs dirs = dirs_for({{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", root_}});
  const std::pair<BaseDirectory, const char*> expected[] = {
      {BaseDirectory::Desktop, "/home/u/Desktop"},  {BaseDirectory::Download, "/home/u/Down loads"},
      {BaseDirectory::Document, "/srv/docs"},       {BaseDirectory::Audio, "/home/u/Music"},
      {BaseDirectory::Picture, "/home/u/Pictures"}, {BaseDirectory::Video, "/home/u/Videos"},
  };
  for (const auto& [dir, folder] : expected) {
    EXPECT_EQ(dirs.resolve(dir), folder) << weft::base_directory_word(dir);
  }
  // Set to the home folder itself means switched off; a relative value is invalid.
  EXPECT_FALSE(dirs.resolve(BaseDirectory::Template));
  EXPECT_FALSE(dirs.resolve(BaseDirectory::Public));
}

// Keys are the word between XDG_ and _DIR. Escaped quotes and dollars are decoded, and spaces
// around "=" plus a trailing CRLF are tolerated. A line is dropped if its quote is unterminated,
// if $HOME runs into more letters ($HOMEBOY), if it uses any other variable, or if its name does
// not follow the XDG_..._DIR form.
TEST(UserDirs, QuotingAndMalformedLines) {
  const auto dirs = weft::parse_user_dirs(
      "XDG_DESKTOP_DIR=\"$HOME/a \\\"q\\\" \\$x\"\n"  // escaped quote and dollar
      "XDG_DOWNLOAD_DIR=\"$HOME/unterminated\n"
      "XDG_MUSIC_DIR=\"$HOMEBOY/x\"\n"
      "XDG_PICTURES_DIR=\"$OTHER/x\"\n"
      "NOT_A_DIR=\"/x\"\n"
      "XDG_VIDEOS_DIR = \"/v\"   \r\n",
      "/home/u");
  EXPECT_EQ(dirs,
            (std::map<std::string, std::string, std::less<>>{{"DESKTOP", "/home/u/a \"q\" $x"}, {"VIDEOS", "/v"}}));
  // Without a home folder only absolute entries survive.
  EXPECT_EQ(weft::parse_user_dirs("XDG_DESKTOP_DIR=\"$HOME/D\"\nXDG_VIDEOS_DIR=\"/v\"\n", "").size(), 1u);
}

// The loop casts every index below base_directory_count, so the directories are numbered from 0
// without gaps, and both names round-trip. Variables carry their "$", so "APPDATA" without it
// matches nothing.
TEST(BaseDirs, NamesAndPathVariables) {
  EXPECT_EQ(weft::path_variable(BaseDirectory::Executable), "$EXE");
  EXPECT_EQ(weft::base_directory_word(BaseDirectory::AppLocalData), "applocaldata");
  for (std::size_t i = 0; i < weft::base_directory_count; ++i) {
    const auto dir = static_cast<BaseDirectory>(i);
    EXPECT_EQ(weft::base_directory_from_word(weft::base_directory_word(dir)), dir);
    EXPECT_EQ(weft::base_directory_from_variable(weft::path_variable(dir)), dir);
  }
  EXPECT_FALSE(weft::base_directory_from_word("app"));  // a group of five, not one folder
  EXPECT_FALSE(weft::base_directory_from_variable("APPDATA"));
}

// A leading variable is replaced only when a slash or the end of the pattern follows it, and glob
// characters are kept as they are. Unknown variables, a variable glued to "*", relative patterns,
// a lone "$", and $RUNTIME (there is no XDG_RUNTIME_DIR here) all fail.
TEST(BaseDirs, ExpandPattern) {
  const BaseDirs dirs = dirs_for({{"HOME", "/home/u"}});
  const std::pair<const char*, const char*> expanded[] = {
      {"$APPDATA/*", "/home/u/.local/share/com.brenox.app/*"},
      {"$APPDATA/**", "/home/u/.local/share/com.brenox.app/**"},
      {"$APPCONFIG", "/home/u/.config/com.brenox.app"},
      {"$HOME/a/*.txt", "/home/u/a/*.txt"},
      {"/abs/*", "/abs/*"},
  };
  for (const auto& [pattern, result] : expanded) EXPECT_EQ(dirs.expand_pattern(pattern), result);
  for (const char* bad : {"$APPDATAX/*", "$NOPE", "$APPDATA*", "relative/*", "$RUNTIME/*", "$"}) {
    EXPECT_FALSE(dirs.expand_pattern(bad)) << bad;
  }
}

}  // namespace
