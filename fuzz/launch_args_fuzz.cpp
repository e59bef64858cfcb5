// A later launch's arguments as they reach the running program over the session bus: the command
// line split from /proc's block and the deep-link rule over any argument list.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "deep_link/command_line.hpp"
#include "deep_link/link_rule.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace dl = weft::plugins::deep_link;
  const std::vector<std::string> args = dl::split_command_line({reinterpret_cast<const char*>(data), size});
  static const std::vector<std::string> schemes{"brenox"};
  (void)dl::launch_link(args, schemes);
  for (const std::string& arg : args) (void)dl::scheme_name(arg);
  return 0;
}
