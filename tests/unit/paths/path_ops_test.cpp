/*
 * Table tests for the weft::path helpers, which work on path text alone: normalize, basename,
 * dirname, extname, is_absolute, join, resolve and resolve_directory. Each helper returns an
 * expected-like result, and an empty path is an error rather than ".". Only resolve without a base
 * reads the process's current directory. resolve_directory joins a relative path onto a folder
 * from BaseDirs and will not let it climb out of that folder.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "weft/path_ops.hpp"

namespace {

namespace path = weft::path;

struct Case {
  const char* input;
  const char* expected;
};

// Normalising is purely textual. ".." above the root vanishes on absolute paths ("/.." gives "/")
// but is kept on relative ones ("a/../.." gives ".."). A relative path that cancels out entirely
// becomes ".".
TEST(PathOps, Normalize) {
  const Case cases[] = {
      {"/", "/"},        {"//", "/"},       {"//x//y/", "/x/y"},    {"/a/./b/../c/", "/a/c"},
      {"/..", "/"},      {"/../a/..", "/"}, {"a/../..", ".."},      {"a/..", "."},
      {".", "."},        {"./", "."},       {"../../a", "../../a"}, {"a/b/../../../c", "../c"},
      {"a//b/.", "a/b"}, {"/a/b/..", "/a"},
  };
  for (const Case& c : cases) EXPECT_EQ(path::normalize(c.input), c.expected) << c.input;
  EXPECT_FALSE(path::normalize(""));
}

// A suffix is removed only as a proper tail. ".txt" minus ".txt" would leave nothing, so it stays.
// "b.txt" minus "txt" gives "b.". The root keeps "/".
TEST(PathOps, BasenameAndSuffix) {
  struct SuffixCase {
    const char* input;
    const char* suffix;
    const char* expected;
  };
  const SuffixCase cases[] = {
      {"/a/b", "", "b"},
      {"/a/b/", "", "b"},
      {"b", "", "b"},
      {"/", "", "/"},
      {"//", "", "/"},
      {"//x//y/", "", "y"},
      {"/a/b.txt", ".txt", "b"},
      {"b.txt", "txt", "b."},
      {".txt", ".txt", ".txt"},
      {"/a/b.txt", ".md", "b.txt"},
      {"/", "/", "/"},
      {"a.tar.gz", ".gz", "a.tar"},
  };
  for (const SuffixCase& c : cases) {
    EXPECT_EQ(path::basename(c.input, c.suffix), c.expected) << c.input << " " << c.suffix;
  }
  EXPECT_FALSE(path::basename(""));
}

// Unlike basename, dirname does not collapse repeated slashes inside the result: "//x//y/" gives
// "//x". A name with no slash gives ".".
TEST(PathOps, Dirname) {
  const Case cases[] = {
      {"/a/b", "/a"}, {"/a/b/", "/a"}, {"a", "."},         {"a/", "."},      {"/", "/"},
      {"//", "/"},    {"/a", "/"},     {"//x//y/", "//x"}, {"a/b/c", "a/b"}, {"../a", ".."},
  };
  for (const Case& c : cases) EXPECT_EQ(path::dirname(c.input), c.expected) << c.input;
  const auto empty = path::dirname("");
  ASSERT_FALSE(empty);
  // The error message itself is checked, and it must mention "empty".
  EXPECT_NE(empty.error().message.find("empty"), std::string::npos);
}

// The extension runs from the last dot of the final name, ignoring a trailing slash. A dot in the
// first position does not count, so ".bashrc" has none while "..a.b" has ".b". Names made only of
// dots have none.
TEST(PathOps, Extname) {
  const Case cases[] = {
      {".bashrc", ""},
      {"a.b.c", ".c"},
      {"a.", "."},
      {"a", ""},
      {"..", ""},
      {"...", ""},
      {"..a.b", ".b"},
      {"/x.y/z", ""},
      {"/x/a.txt/", ".txt"},
      {"/", ""},
      {"/dir/.hidden.json", ".json"},
  };
  for (const Case& c : cases) EXPECT_EQ(path::extname(c.input), c.expected) << c.input;
  EXPECT_FALSE(path::extname(""));
}

TEST(PathOps, IsAbsolute) {
  EXPECT_TRUE(path::is_absolute("/"));
  EXPECT_TRUE(path::is_absolute("//x"));
  EXPECT_FALSE(path::is_absolute(""));
  EXPECT_FALSE(path::is_absolute("a/b"));
  EXPECT_FALSE(path::is_absolute("./a"));
}

// join concatenates the parts and normalises the result. A later absolute part is just another
// segment ("a", "/b" gives "a/b"), and empty parts are skipped. No parts, or only empty ones, is
// an error.
TEST(PathOps, Join) {
  using Parts = std::vector<std::string>;
  EXPECT_EQ(path::join(Parts{"/a", "b", "../c"}), "/a/c");
  EXPECT_EQ(path::join(Parts{"a", "/b"}), "a/b");
  EXPECT_EQ(path::join(Parts{"", "a", "", "b/"}), "a/b");
  EXPECT_EQ(path::join(Parts{"a", ".."}), ".");
  EXPECT_EQ(path::join(Parts{"..", "..", "x"}), "../../x");
  EXPECT_EQ(path::join(Parts{"/", "/"}), "/");
  EXPECT_FALSE(path::join(Parts{}));
  EXPECT_FALSE(path::join(Parts{"", ""}));
}

// A later absolute part restarts the path, as "/b" does here. The base must be absolute, and with
// no parts the result is the normalised base.
TEST(PathOps, Resolve) {
  using Parts = std::vector<std::string>;
  EXPECT_EQ(path::resolve(Parts{"a", "b"}, "/cwd"), "/cwd/a/b");
  EXPECT_EQ(path::resolve(Parts{"a", "/b", "c"}, "/cwd"), "/b/c");
  EXPECT_EQ(path::resolve(Parts{"../../.."}, "/cwd/x"), "/");
  EXPECT_EQ(path::resolve(Parts{}, "/cwd/"), "/cwd");
  EXPECT_EQ(path::resolve(Parts{"", "x//y/"}, "/"), "/x/y");
  EXPECT_FALSE(path::resolve(Parts{"a"}, "relative"));
  // Against the process's current directory the answer is absolute and normalised.
  const auto here = path::resolve(Parts{"x", ".."});
  ASSERT_TRUE(here);
  EXPECT_TRUE(path::is_absolute(*here));
  EXPECT_EQ(path::normalize(*here), *here);
}

// The lookup knows only HOME, so Runtime has no value. After normalising, the relative path must
// stay inside the folder. "." gives the folder itself, while absolute paths and any path that
// climbs out are refused.
TEST(PathOps, ResolveDirectory) {
  const weft::BaseDirs dirs(
      "com.brenox.app",
      [](const char* name) -> const char* { return std::string_view(name) == "HOME" ? "/home/u" : nullptr; }, "");
  using weft::BaseDirectory;
  EXPECT_EQ(path::resolve_directory(dirs, BaseDirectory::AppData), "/home/u/.local/share/com.brenox.app");
  EXPECT_EQ(path::resolve_directory(dirs, BaseDirectory::AppConfig, "a/../b.json"),
            "/home/u/.config/com.brenox.app/b.json");
  EXPECT_EQ(path::resolve_directory(dirs, BaseDirectory::Home, "."), "/home/u");
  EXPECT_FALSE(path::resolve_directory(dirs, BaseDirectory::Home, "../other"));
  EXPECT_FALSE(path::resolve_directory(dirs, BaseDirectory::Home, "a/../../other"));
  EXPECT_FALSE(path::resolve_directory(dirs, BaseDirectory::Home, "/etc"));
  // A folder this environment lacks stays an error.
  EXPECT_FALSE(path::resolve_directory(dirs, BaseDirectory::Runtime, "x"));
}

}  // namespace
