#include "weft/config.hpp"

namespace weft {

const Json* Config::plugin_settings(const std::string& name) const {
  auto it = plugins.find(name);
  return it == plugins.end() ? nullptr : &it->second;
}

}  // namespace weft
