#pragma once
// One JSON type for the whole layer. Objects keep their insertion order, which the configuration
// record and the answers of the commands rely on.
#include <nlohmann/json.hpp>

namespace weft {
using Json = nlohmann::ordered_json;
}
