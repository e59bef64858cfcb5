#pragma once
// Scope values: the structured data that a permission or a grant attaches to the commands it
// admits ({"path": "$DOWNLOAD/*"}, {"url": "https://host/**"}). Commands that read a scope get
// these values and decide for themselves what they mean.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "weft/json.hpp"
#include "weft/result.hpp"

namespace weft {

class ScopeValue {
 public:
  using List = std::vector<ScopeValue>;
  // Keys ordered by their bytes.
  using Map = std::map<std::string, ScopeValue, std::less<>>;

  // A number is either an integer or a floating-point number; the two stay distinct.
  enum class Kind { Null, Bool, Number, Text, List, Map };

  ScopeValue() = default;  // null
  ScopeValue(std::nullptr_t) {}
  ScopeValue(bool value) : value_(value) {}
  template <std::signed_integral I>
  requires(!std::same_as<I, bool>) ScopeValue(I value) : value_(static_cast<std::int64_t>(value)) {}
  ScopeValue(double value) : value_(value) {}
  ScopeValue(std::string value) : value_(std::move(value)) {}
  ScopeValue(std::string_view value) : value_(std::string(value)) {}
  ScopeValue(const char* value) : value_(std::string(value)) {}
  ScopeValue(List value) : value_(std::move(value)) {}
  ScopeValue(Map value) : value_(std::move(value)) {}

  Kind kind() const;

  // Each gives the payload when the value is of that kind, else null.
  const bool* as_bool() const { return std::get_if<bool>(&value_); }
  const std::int64_t* as_integer() const { return std::get_if<std::int64_t>(&value_); }
  const double* as_float() const { return std::get_if<double>(&value_); }
  const std::string* as_text() const { return std::get_if<std::string>(&value_); }
  const List* as_list() const { return std::get_if<List>(&value_); }
  const Map* as_map() const { return std::get_if<Map>(&value_); }

  // The member `key` of a map, or null (also when this is no map).
  const ScopeValue* find(std::string_view key) const;

  friend bool operator==(const ScopeValue&, const ScopeValue&) = default;

 private:
  std::variant<std::monostate, bool, std::int64_t, double, std::string, List, Map> value_;
};

// Null, booleans, text, lists and maps become their JSON counterparts; an integer becomes a JSON
// integer with its sign, a floating-point number a JSON floating-point number.
Json scope_value_to_json(const ScopeValue& value);

// The reverse, for scope values written in JSON: integers that fit 64 signed bits stay integers,
// every other number must be a finite floating-point number.
Result<ScopeValue> scope_value_from_json(const Json& json);

// A list of scope values as a JSON array.
Json scope_values_to_json(const ScopeValue::List& values);

}  // namespace weft
