#pragma once
// The "updater" plug-in: checks the update feed, downloads the offered package while verifying its
// minisign signature, and installs it over the running program.
#include <memory>

#include "weft/plugin.hpp"

namespace weft::plugins::updater {

std::unique_ptr<Plugin> init();

}  // namespace weft::plugins::updater
