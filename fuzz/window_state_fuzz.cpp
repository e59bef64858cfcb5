// The window-state file as the program finds it on disk: any content gives states (or none), and what
// is written back reads back the same.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "window_state/window_states.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace ws = weft::plugins::window_state;
  const auto states = ws::parse_states({reinterpret_cast<const char*>(data), size});
  const std::string written = ws::serialize_states(states);
  if (ws::serialize_states(ws::parse_states(written)) != written) std::abort();
  return 0;
}
