#pragma once
// Packs a small tree in memory with the build step's own packing code.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "weft/asset_pack.hpp"

namespace assets_test {

inline std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

inline weft::PackedTable pack(const std::vector<weft::PackFile>& files, int quality = 5) {
  auto table = weft::pack_assets(files, {.quality = quality, .window_bits = 22, .threads = 2, .seed = 1});
  EXPECT_TRUE(table.has_value()) << (table ? "" : table.error().message);
  return table ? std::move(*table) : weft::PackedTable{};
}

}  // namespace assets_test
