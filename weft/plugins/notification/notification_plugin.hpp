#pragma once
// The "notification" plug-in.
#include <memory>

#include "weft/plugin.hpp"

namespace weft::plugins::notification {

std::unique_ptr<Plugin> init();

}  // namespace weft::plugins::notification
