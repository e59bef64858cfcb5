// Label globs for window patterns and path globs for file-system scopes.
#include "weft/glob.hpp"

#include <gtest/gtest.h>

namespace {

struct GlobCase {
  const char* pattern;
  const char* text;
  bool matches;
};

TEST(LabelGlob, StarIsAnyRunAndEverythingElseIsLiteral) {
  const GlobCase cases[] = {
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "mainx", false},
      {"window-*", "window-3-1700000000000", true},
      {"window-*", "window-1700000000000", true},
      {"window-*", "window-", true},
      {"window-*", "window", false},
      {"window-*", "windows-1", false},
      {"window-*", "Window-1", false},
      {"*", "", true},
      {"a*b*c", "abbbc", true},
      {"a*b*c", "acb", false},
      {"*-*-*", "a-b", false},
      {"*.x", "a/b.x", true},  // labels have no separator: "*" spans "/"
      {"w?n", "win", false},   // "?" is a plain character
      {"w[i]n", "w[i]n", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(weft::glob_match_label(c.pattern, c.text), c.matches) << c.pattern << " vs " << c.text;
}

TEST(PathGlob, StarStaysInOneComponentAndDoubleStarSpansAnyDepth) {
  const GlobCase cases[] = {
      {"/home/u/Downloads", "/home/u/Downloads", true},
      {"/home/u/Downloads", "/home/u/Downloads/a", false},
      {"/home/u/Downloads/*", "/home/u/Downloads/a.txt", true},
      {"/home/u/Downloads/*", "/home/u/Downloads/sub/a.txt", false},
      {"/home/u/Downloads/*", "/home/u/Downloads", false},
      {"/home/u/Downloads/**", "/home/u/Downloads/sub/deeper/a.txt", true},
      {"/home/u/Downloads/**", "/home/u/Downloads/a.txt", true},
      {"/home/u/Downloads/**", "/home/u/Downloads", true},
      {"/home/u/Downloads/**", "/home/u/Downloads2/a", false},
      {"/home/u/Downloads/**", "/home/u/downloads/a", false},
      {"/a/**/c", "/a/c", true},
      {"/a/**/c", "/a/b1/b2/c", true},
      {"/a/**/c", "/a/b/c/d", false},
      {"/a/*/c", "/a/b/c", true},
      {"/a/*/c", "/a/b/x/c", false},
      {"/a/*.txt", "/a/notes.txt", true},
      {"/a/*.txt", "/a/b/notes.txt", false},
      {"/a/x**y", "/a/x/y", false},  // "**" inside a component is two single stars
      {"/a/x**y", "/a/xzy", true},
      {"**", "/anything/at/all", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(weft::glob_match_path(c.pattern, c.text), c.matches) << c.pattern << " vs " << c.text;
}

}  // namespace
