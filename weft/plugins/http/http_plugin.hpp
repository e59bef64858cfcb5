#pragma once
// The "http" plug-in.
#include <memory>

#include "weft/plugin.hpp"

namespace weft::plugins::http {

std::unique_ptr<Plugin> init();

}  // namespace weft::plugins::http
