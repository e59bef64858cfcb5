#include "weft/scope_value.hpp"

#include <cmath>
#include <limits>

namespace weft {

ScopeValue::Kind ScopeValue::kind() const {
  switch (value_.index()) {
    case 0:
      return Kind::Null;
    case 1:
      return Kind::Bool;
    case 2:
    case 3:
      return Kind::Number;
    case 4:
      return Kind::Text;
    case 5:
      return Kind::List;
    default:
      return Kind::Map;
  }
}

const ScopeValue* ScopeValue::find(std::string_view key) const {
  const Map* map = as_map();
  if (map == nullptr) return nullptr;
  auto it = map->find(key);
  return it == map->end() ? nullptr : &it->second;
}

Json scope_value_to_json(const ScopeValue& value) {
  if (auto* b = value.as_bool()) return *b;
  if (auto* i = value.as_integer()) return *i;
  if (auto* f = value.as_float()) return *f;
  if (auto* text = value.as_text()) return *text;
  if (auto* list = value.as_list()) return scope_values_to_json(*list);
  if (auto* map = value.as_map()) {
    Json object = Json::object();
    for (const auto& [key, member] : *map) object[key] = scope_value_to_json(member);
    return object;
  }
  return nullptr;
}

Json scope_values_to_json(const ScopeValue::List& values) {
  Json array = Json::array();
  for (const auto& value : values) array.push_back(scope_value_to_json(value));
  return array;
}

Result<ScopeValue> scope_value_from_json(const Json& json) {
  switch (json.type()) {
    case Json::value_t::null:
      return ScopeValue{};
    case Json::value_t::boolean:
      return ScopeValue{json.get<bool>()};
    case Json::value_t::number_integer:
      return ScopeValue{json.get<std::int64_t>()};
    case Json::value_t::number_unsigned: {
      auto n = json.get<std::uint64_t>();
      if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return fail("scope value " + std::to_string(n) + " does not fit a signed 64-bit integer");
      return ScopeValue{static_cast<std::int64_t>(n)};
    }
    case Json::value_t::number_float: {
      double d = json.get<double>();
      if (!std::isfinite(d)) return fail("scope value numbers must be finite");
      return ScopeValue{d};
    }
    case Json::value_t::string:
      return ScopeValue{json.get<std::string>()};
    case Json::value_t::array: {
      ScopeValue::List list;
      list.reserve(json.size());
      for (const auto& item : json) {
        auto value = scope_value_from_json(item);
        if (!value) return value;
        list.push_back(std::move(*value));
      }
      return ScopeValue{std::move(list)};
    }
    case Json::value_t::object: {
      ScopeValue::Map map;
      for (const auto& [key, item] : json.items()) {
        auto value = scope_value_from_json(item);
        if (!value) return value;
        map.insert_or_assign(key, std::move(*value));
      }
      return ScopeValue{std::move(map)};
    }
    default:
      return fail("scope values cannot hold binary data");
  }
}

}  // namespace weft
