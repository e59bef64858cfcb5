#pragma once
// Writes a packed table as build inputs: the blob, an assembler file that embeds the blob as it
// is, and a C++ file with the small tables that refer into it and the window icon.
#include <cstdint>
#include <filesystem>
#include <span>

#include "weft/asset_pack.hpp"
#include "weft/result.hpp"

namespace brenox {

inline constexpr const char* kBlobFile = "assets.bin";
inline constexpr const char* kBlobAssembly = "assets_blob.S";
inline constexpr const char* kTableSource = "assets_table.cpp";

weft::Result<void> write_asset_sources(const std::filesystem::path& out_dir, const weft::PackedTable& table,
                                       std::span<const std::uint8_t> icon_rgba);

}  // namespace brenox
