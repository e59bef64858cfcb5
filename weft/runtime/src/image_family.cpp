#include "app_impl.hpp"

namespace weft {

void register_image_family(App&) {}

}  // namespace weft
