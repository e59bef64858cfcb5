#pragma once
// The application context of the program: built once at start-up from values fixed by the build.
#include "weft/asset_table.hpp"
#include "weft/context.hpp"

namespace brenox {

inline constexpr const char* kProductName = "Brenox";
inline constexpr const char* kVersion = "26.6.0";
inline constexpr const char* kIdentifier = "com.brenox.app";

// The configuration record: package identity, the main window, security, build, packaging and the
// settings of the deep-link, shell and updater plug-ins.
weft::Config configuration();

// Takes the descriptor of the packed web client (brenox::asset_table()).
weft::Context build_application_context(const weft::AssetTableDescriptor& assets);

}  // namespace brenox
