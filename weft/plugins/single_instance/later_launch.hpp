#pragma once
// A later launch's side: hand this process's whole command line and working directory to the
// instance that owns the name.
#include <gio/gio.h>

#include "single_instance/bus_address.hpp"
#include "weft/result.hpp"

namespace weft::plugins::single_instance {

// Calls the instance that owns the name now and waits for its answer for as long as it owns it: an
// owner that is stopped or busy is waited for (a line on standard error says so after a few
// seconds). Fails when that owner does not take the launch (it left the bus without answering, or
// refused), and then only once it has left the bus, so that the name can be claimed again.
Result<void> hand_over_launch(GDBusConnection* connection, const BusAddress& address);

}  // namespace weft::plugins::single_instance
