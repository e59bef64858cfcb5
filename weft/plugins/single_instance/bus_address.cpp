#include "single_instance/bus_address.hpp"

#include <gio/gio.h>

namespace weft::plugins::single_instance {

Result<BusAddress> bus_address(std::string_view identifier) {
  BusAddress address{std::string(identifier) + ".SingleInstance", "/"};
  for (char c : identifier) address.path += c == '.' ? '/' : c == '-' ? '_' : c;
  address.path += "/SingleInstance";
  if (!g_dbus_is_name(address.name.c_str()) || g_dbus_is_unique_name(address.name.c_str()) ||
      !g_variant_is_object_path(address.path.c_str()))
    return fail("the identifier \"" + std::string(identifier) + "\" does not make a session-bus name");
  return address;
}

}  // namespace weft::plugins::single_instance
