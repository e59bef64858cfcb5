// The table and icon that the build step compiled into this program.
#include <gtest/gtest.h>

#include "brenox/assets.hpp"
#include "weft/embedded_assets.hpp"
#include "weft/serve_asset.hpp"

namespace {

TEST(GeneratedTable, EveryEntryIsFoundAndUnpacks) {
  const weft::EmbeddedAssets assets(brenox::asset_table());
  const auto entries = assets.entries();
  ASSERT_FALSE(entries.empty());
  for (const auto& entry : entries) {
    const auto found = assets.find(entry.path);
    ASSERT_TRUE(found) << entry.path;
    EXPECT_EQ(found->stored.data(), entry.stored.data()) << entry.path;
    EXPECT_TRUE(assets.get(entry.path)) << entry.path;
  }
  // Test builds pack the end-to-end pages under "/test/".
  EXPECT_EQ(weft::serve_asset(assets, "/test/blank")->key, "/test/blank.html");
  for (const auto& hash : brenox::asset_table().script_hashes) {
    EXPECT_EQ(hash.text.size(), 53u);
    EXPECT_TRUE(hash.text.starts_with("'sha256-") && hash.text.ends_with("='"));
  }
}

TEST(GeneratedTable, WindowIconIs32By32StraightRgba) {
  const weft::Icon icon = brenox::default_window_icon();
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  ASSERT_EQ(icon.rgba.size(), 4096u);
  const auto alpha = [&](int x, int y) { return icon.rgba[(y * 32 + x) * 4 + 3]; };
  EXPECT_EQ(alpha(0, 0), 0);                                       // outside the rounded corner
  EXPECT_EQ(alpha(16, 16), 255);                                   // the mark itself is opaque
  const std::uint8_t* background = &icon.rgba[(8 * 32 + 25) * 4];  // white beside the letter
  EXPECT_EQ(std::vector<std::uint8_t>(background, background + 4), (std::vector<std::uint8_t>{255, 255, 255, 255}));
}

}  // namespace
