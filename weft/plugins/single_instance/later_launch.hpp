#pragma once
// A later launch's side: hand this process's whole command line and working directory to the
// instance that owns the name.
#include <gio/gio.h>

#include "single_instance/bus_address.hpp"
#include "weft/result.hpp"

namespace weft::plugins::single_instance {

// Calls the running instance and waits for its answer (at most a few seconds).
Result<void> hand_over_launch(GDBusConnection* connection, const BusAddress& address);

}  // namespace weft::plugins::single_instance
