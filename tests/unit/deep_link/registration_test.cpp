// Registering this program as the user's handler of a scheme, in a private data and config home.
#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "deep_link/registration.hpp"

namespace weft::plugins::deep_link {
namespace {

namespace fs = std::filesystem;

const HandlerIdentity kProgram{"com.brenox.test", "Brenox Test"};

class Registration : public ::testing::Test {
 protected:
  // GLib reads the XDG homes once per process: set them before its first look, and keep the same
  // folder when the suite runs again.
  static void SetUpTestSuite() {
    if (home_.empty()) {
      g_autofree char* dir = g_dir_make_tmp("deep-link-XXXXXX", nullptr);
      home_ = dir;
      setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
      setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    }
    fs::create_directories(home_ / "config");
  }
  static void TearDownTestSuite() { fs::remove_all(home_); }

  static fs::path applications() { return home_ / "data" / "applications"; }
  static fs::path handler_file() { return applications() / "com.brenox.test-handler.desktop"; }

  static std::vector<std::string> handled_types() {
    g_autoptr(GDesktopAppInfo) info = g_desktop_app_info_new_from_filename(handler_file().c_str());
    if (!info) return {};
    std::vector<std::string> types;
    for (const char* const* type = g_app_info_get_supported_types(G_APP_INFO(info)); type && *type; ++type)
      types.emplace_back(*type);
    return types;
  }

  static fs::path home_;
};

fs::path Registration::home_;

TEST_F(Registration, RegisterMakesTheHandlerEntryTheDefaultAndUnregisterUndoesIt) {
  ASSERT_TRUE(register_scheme(kProgram, "brenox-one"));
  ASSERT_TRUE(register_scheme(kProgram, "brenox-two"));
  ASSERT_TRUE(register_scheme(kProgram, "brenox-one"));
  EXPECT_TRUE(is_registered(kProgram, "brenox-one"));
  EXPECT_TRUE(is_registered(kProgram, "brenox-two"));
  EXPECT_FALSE(is_registered(kProgram, "brenox-three"));
  EXPECT_EQ(handled_types(), (std::vector<std::string>{"x-scheme-handler/brenox-one", "x-scheme-handler/brenox-two"}));

  g_autoptr(GDesktopAppInfo) info = g_desktop_app_info_new_from_filename(handler_file().c_str());
  ASSERT_TRUE(info);
  EXPECT_EQ(fs::path(g_app_info_get_executable(G_APP_INFO(info))), fs::read_symlink("/proc/self/exe"));
  EXPECT_TRUE(g_desktop_app_info_get_nodisplay(info));
  EXPECT_TRUE(fs::exists(applications() / "mimeinfo.cache"));

  ASSERT_TRUE(unregister_scheme(kProgram, "brenox-one"));
  EXPECT_FALSE(is_registered(kProgram, "brenox-one"));
  EXPECT_TRUE(is_registered(kProgram, "brenox-two"));
  EXPECT_EQ(handled_types(), std::vector<std::string>{"x-scheme-handler/brenox-two"});

  ASSERT_TRUE(unregister_scheme(kProgram, "brenox-two"));
  EXPECT_FALSE(is_registered(kProgram, "brenox-two"));
  EXPECT_FALSE(fs::exists(handler_file()));
  ASSERT_TRUE(unregister_scheme(kProgram, "brenox-two"));  // nothing left to undo
}

TEST_F(Registration, UnregisterLeavesAnotherProgramsDefaultAlone) {
  fs::create_directories(applications());
  std::ofstream(applications() / "other-viewer.desktop")
      << "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %u\nMimeType=x-scheme-handler/shared;\n";
  // GIO sees an entry written into a folder that it has read before once its file monitor reports it.
  g_autoptr(GDesktopAppInfo) other = nullptr;
  for (int attempt = 0; attempt < 100 && !other; ++attempt) {
    other = g_desktop_app_info_new("other-viewer.desktop");
    if (!other) g_usleep(20'000);
  }
  ASSERT_TRUE(other);
  ASSERT_TRUE(g_app_info_set_as_default_for_type(G_APP_INFO(other), "x-scheme-handler/shared", nullptr));
  ASSERT_TRUE(unregister_scheme(kProgram, "shared"));
  g_autoptr(GAppInfo) handler = g_app_info_get_default_for_type("x-scheme-handler/shared", FALSE);
  ASSERT_TRUE(handler);
  EXPECT_STREQ(g_app_info_get_id(handler), "other-viewer.desktop");
  EXPECT_FALSE(is_registered(kProgram, "shared"));
}

}  // namespace
}  // namespace weft::plugins::deep_link
