#pragma once
// The "deep-link" plug-in.
#include <memory>

#include "weft/plugin.hpp"

namespace weft::plugins::deep_link {

std::unique_ptr<Plugin> init();

}  // namespace weft::plugins::deep_link
