#pragma once
// The "single-instance" plug-in: one running instance per user session.
//
// The first instance owns the session-bus name formed from the application identifier (see
// bus_address.hpp) and serves "org.SingleInstance.DBus.ExecuteCallback(as argv, s cwd)" to callers
// of its own user. A later launch finds the name taken, hands its whole command line and working
// directory to the owner while it is set up, and ends with exit status 0 before any window exists.
// In the running instance each launch goes first to the deep-link plug-in, then to the callback;
// the call is answered once the event loop has carried out what the callback handed to it. From
// the start of its exit on, the instance takes no launch, and it keeps the name until it ends.
//
// A later launch waits for the owner as long as the owner keeps the name, however long it takes
// to answer; when the owner leaves without taking the launch, the launch claims the name again
// (and runs as the instance, or hands over to the one that won the name). It never runs beside an
// owner. Only without a session bus, or when the bus refuses the claim, does the program run on
// its own (a line on standard error says so).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "weft/plugin.hpp"

namespace weft::plugins::single_instance {

// Called in the running instance with the whole command line and the working directory of every
// later launch. It runs on the plug-in's session-bus thread, not on the main thread: window work
// must be handed to the event loop (App::run_on_main); App::emit is safe there.
using SecondInstanceCallback = std::function<void(App& app, std::vector<std::string> args, std::string cwd)>;

std::unique_ptr<Plugin> init(SecondInstanceCallback callback);

}  // namespace weft::plugins::single_instance
