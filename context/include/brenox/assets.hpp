#pragma once
// The packed web client and the default window icon, compiled into the program by the build step
// (context/tools/pack_assets). Both live in the program's static data and are referenced in place.
#include "weft/asset_table.hpp"
#include "weft/assets.hpp"

namespace brenox {

// The asset table with its script hash list and its (empty) per-page hash map.
const weft::AssetTableDescriptor& asset_table();

// 32 x 32 straight RGBA, rows top to bottom (4,096 bytes), decoded from packaging/icons/32x32.png.
weft::Icon default_window_icon();

}  // namespace brenox
