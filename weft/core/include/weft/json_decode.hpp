#pragma once
// Decoding of JSON text that comes from outside (pages, files), in time linear in its length.
//
// The layer's JSON type keeps object members in insertion order and finds keys by a linear search,
// so its own parser takes time quadratic in the number of keys of one object. This decoder builds
// each object in one pass and resolves repeated keys once the object is complete: the last value of
// a repeated key wins, at the place of its first appearance, as with the JSON type's own parser.
//
// Text from a browser may carry what UTF-16 allows and UTF-8 does not: an escaped lone surrogate
// ("\ud83d" without its pair) and, in raw text, bytes that are not UTF-8. Both become U+FFFD.
#include <cstddef>
#include <expected>
#include <string_view>

#include "weft/json.hpp"

namespace weft {

enum class JsonDecodeError {
  NotJson,  // the text is not one JSON value
  TooDeep,  // it nests arrays and objects deeper than max_depth
};
std::expected<Json, JsonDecodeError> decode_json(std::string_view text, std::size_t max_depth);

}  // namespace weft
