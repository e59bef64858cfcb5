#pragma once
// The "dialog" plug-in.
#include <memory>

#include "weft/plugin.hpp"

namespace weft::plugins::dialog {

std::unique_ptr<Plugin> init();

}  // namespace weft::plugins::dialog
