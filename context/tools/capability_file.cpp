#include <fstream>
#include <iterator>

#include "brenox/capability.hpp"

namespace brenox {

weft::Result<weft::Capability> read_capability(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return weft::fail("cannot read the capability file " + path);
  auto json = weft::Json::parse(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>(), nullptr,
                                /*allow_exceptions=*/false);
  if (json.is_discarded()) return weft::fail("the capability is not valid JSON");
  return weft::capability_from_json(json);
}

weft::Result<weft::Capability> program_capability() { return read_capability(BRENOX_CAPABILITY_FILE); }

}  // namespace brenox
