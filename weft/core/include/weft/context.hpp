#pragma once
// The application context: everything the shell starts from, fixed when the program is built.
#include <memory>
#include <optional>

#include "weft/assets.hpp"
#include "weft/authority.hpp"
#include "weft/config.hpp"

namespace weft {

struct Context {
  Config config;
  PackageInfo package_info;
  std::optional<Icon> default_window_icon;
  Authority authority;
  std::unique_ptr<AssetProvider> assets;
};

}  // namespace weft
