#pragma once
// Where the running instance listens on the session bus, formed from the application identifier:
// "com.example.app" -> name "com.example.app.SingleInstance", object
// "/com/example/app/SingleInstance", interface "org.SingleInstance.DBus".
#include <string>
#include <string_view>

#include "weft/result.hpp"

namespace weft::plugins::single_instance {

inline constexpr const char* kInterface = "org.SingleInstance.DBus";
inline constexpr const char* kMethod = "ExecuteCallback";

struct BusAddress {
  std::string name;
  std::string path;
};

// Fails when the identifier does not make a valid bus name ("-" becomes "_" in the object path,
// where it is not allowed).
Result<BusAddress> bus_address(std::string_view identifier);

}  // namespace weft::plugins::single_instance
