#include "weft/download_source.hpp"

namespace weft {

bool is_own_download(std::string_view uri) {
  constexpr std::string_view kOwnOrigin = "weft://localhost/";
  if (uri.starts_with("blob:")) uri.remove_prefix(5);
  return uri.starts_with(kOwnOrigin);
}

}  // namespace weft
