#include "app_impl.hpp"

namespace weft {

void register_window_family(App&) {}
void watch_window(App&, Window&) {}

}  // namespace weft
