#pragma once
// The "shell" plug-in.
#include <memory>

#include "weft/plugin.hpp"

namespace weft::plugins::shell {

std::unique_ptr<Plugin> init();

}  // namespace weft::plugins::shell
