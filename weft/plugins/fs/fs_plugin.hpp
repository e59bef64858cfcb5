#pragma once
// The "fs" plug-in.
#include <memory>

#include "weft/plugin.hpp"

namespace weft::plugins::fs {

std::unique_ptr<Plugin> init();

}  // namespace weft::plugins::fs
