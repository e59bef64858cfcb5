// The hash-displace-compress index over a generated tree of a few thousand paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

#include "fixture.hpp"
#include "weft/embedded_assets.hpp"
#include "weft/perfect_hash.hpp"

namespace {

using assets_test::bytes;

// Paths shaped like a built web client: hashed chunk names, nested viewer folders, a few
// names that differ only in case or by one character.
std::vector<std::string> generated_paths(int count) {
  static const char* const kFolders[] = {"/_app/immutable/chunks/",
                                         "/_app/immutable/nodes/",
                                         "/pdfjs/web/cmaps/",
                                         "/pdfjs/web/locale/de/",
                                         "/avatars/",
                                         "/"};
  static const char* const kExtensions[] = {".js", ".css", ".bcmap", ".ftl", ".svg", ".map"};
  std::vector<std::string> paths;
  std::uint64_t state = 42;
  for (int i = 0; i < count; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    std::string name = std::to_string(i) + "." + std::to_string(state >> 40);
    paths.push_back(kFolders[i % 6] + name + kExtensions[(state >> 20) % 6]);
  }
  paths.push_back("/index.html");
  paths.push_back("/Index.html");
  paths.push_back("/index.htm");
  return paths;
}

TEST(PerfectHash, PlacesEveryPathInItsOwnSlotAndAnswersExactKeysOnly) {
  const std::vector<std::string> paths = generated_paths(3000);
  std::vector<weft::PackFile> files;
  for (const auto& p : paths) files.push_back({p, bytes(p)});
  const weft::PackedTable table = assets_test::pack(files, 0);
  EXPECT_EQ(table.displacements.size(), (paths.size() + 4) / 5);
  const weft::EmbeddedAssets assets(table.descriptor());

  std::set<std::string_view> seen;
  for (const auto& p : paths) {
    const auto entry = assets.find(p);
    ASSERT_TRUE(entry) << p;
    EXPECT_EQ(entry->path, p);
    seen.insert(entry->path);
  }
  EXPECT_EQ(seen.size(), paths.size());

  for (const auto& p : paths) {
    std::string upper = p;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    const std::string near_misses[] = {p.substr(1), upper, p + "/", p.substr(0, p.size() - 1), "/" + p, p + '\0'};
    for (const auto& miss : near_misses) {
      if (!seen.contains(miss)) {
        EXPECT_FALSE(assets.find(miss)) << miss;
      }
    }
  }
}

TEST(PerfectHash, IsDeterministicAndRejectsDuplicates) {
  const std::vector<std::string> paths = generated_paths(500);
  const std::vector<std::string_view> views(paths.begin(), paths.end());
  const auto first = weft::build_perfect_hash(views, 7);
  const auto second = weft::build_perfect_hash(views, 7);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->key, second->key);
  EXPECT_EQ(first->slots, second->slots);

  std::vector<std::string_view> duplicated = views;
  duplicated.push_back(views[123]);
  const auto rejected = weft::build_perfect_hash(duplicated, 7);
  ASSERT_FALSE(rejected);
  EXPECT_NE(rejected.error().message.find(std::string(views[123])), std::string::npos);
}

TEST(PerfectHash, EmptyAndSingleEntryTables) {
  const weft::PackedTable empty = assets_test::pack({});
  const weft::EmbeddedAssets none(empty.descriptor());
  EXPECT_FALSE(none.find("/index.html"));
  EXPECT_FALSE(none.get(""));
  EXPECT_TRUE(none.entries().empty());

  const weft::PackedTable one = assets_test::pack({{"/index.html", bytes("x")}});
  const weft::EmbeddedAssets single(one.descriptor());
  EXPECT_TRUE(single.find("/index.html"));
  EXPECT_FALSE(single.find("/index.htm"));
}

}  // namespace
