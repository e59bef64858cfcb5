#pragma once
// The "single-instance" plug-in: one running instance per user session.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "weft/plugin.hpp"

namespace weft::plugins::single_instance {

// Called in the running instance with the whole command line and the working directory of every
// later launch.
using SecondInstanceCallback = std::function<void(App& app, std::vector<std::string> args, std::string cwd)>;

std::unique_ptr<Plugin> init(SecondInstanceCallback callback);

}  // namespace weft::plugins::single_instance
