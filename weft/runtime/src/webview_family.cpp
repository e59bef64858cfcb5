#include "app_impl.hpp"

namespace weft {

void register_webview_family(App&) {}

}  // namespace weft
