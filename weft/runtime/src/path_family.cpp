#include "app_impl.hpp"

namespace weft {

void register_path_family(App&) {}

}  // namespace weft
