#include "app_impl.hpp"

namespace weft {

void register_unsupported_families(App&) {}

}  // namespace weft
