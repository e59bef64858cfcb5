#pragma once
// The "process" plug-in.
#include <memory>

#include "weft/plugin.hpp"

namespace weft::plugins::process {

std::unique_ptr<Plugin> init();

}  // namespace weft::plugins::process
