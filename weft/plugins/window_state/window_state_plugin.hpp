#pragma once
// The "window-state" plug-in.
#include <memory>

#include "weft/plugin.hpp"

namespace weft::plugins::window_state {

std::unique_ptr<Plugin> init();

}  // namespace weft::plugins::window_state
