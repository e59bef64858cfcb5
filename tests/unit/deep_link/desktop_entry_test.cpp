// Desktop-entry text for the scheme handler.
#include <glib.h>
#include <gtest/gtest.h>

#include "deep_link/desktop_entry.hpp"

namespace weft::plugins::deep_link {
namespace {

// How launchers read an Exec value back: the key file's unescaping, then word splitting.
std::string first_exec_word(const std::string& exec_value) {
  g_autoptr(GKeyFile) file = g_key_file_new();
  g_key_file_set_string(file, "Desktop Entry", "Exec", exec_value.c_str());
  gsize length = 0;
  g_autofree char* text = g_key_file_to_data(file, &length, nullptr);
  g_autoptr(GKeyFile) reread = g_key_file_new();
  EXPECT_TRUE(g_key_file_load_from_data(reread, text, length, G_KEY_FILE_NONE, nullptr));
  g_autofree char* exec = g_key_file_get_string(reread, "Desktop Entry", "Exec", nullptr);
  int argc = 0;
  g_auto(GStrv) argv = nullptr;
  EXPECT_TRUE(g_shell_parse_argv(exec, &argc, &argv, nullptr)) << exec;
  return argv ? argv[0] : "";
}

TEST(ExecArgument, QuotedOnlyWhenAReservedCharacterAppears) {
  struct Case {
    const char* path;
    const char* argument;
  };
  const Case cases[] = {
      {"/usr/bin/brenox", "/usr/bin/brenox"},
      {"/opt/a%u/brenox", "/opt/a%%u/brenox"},
      {"/opt/My Apps/brenox", "\"/opt/My Apps/brenox\""},
      {"/opt/a\"b`c$d\\e/brenox", "\"/opt/a\\\"b\\`c\\$d\\\\e/brenox\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(exec_argument(c.path), c.argument);
    const std::string path = c.path;
    if (path.find('%') == std::string::npos) {
      EXPECT_EQ(first_exec_word(exec_argument(path) + " %u"), path);
    }
  }
}

TEST(MimeTypes, SchemeTypesAddedOnceAndRemovedAlone) {
  const std::vector<std::string> listed{"text/plain", "x-scheme-handler/brenox"};
  EXPECT_EQ(with_scheme(listed, "brenox"), listed);
  EXPECT_EQ(with_scheme({"text/plain"}, "brenox"), listed);
  EXPECT_EQ(without_scheme(listed, "brenox"), std::vector<std::string>{"text/plain"});
  EXPECT_EQ(without_scheme(listed, "other"), listed);
}

}  // namespace
}  // namespace weft::plugins::deep_link
