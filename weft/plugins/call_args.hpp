#pragma once
// Reading a command's arguments without exceptions: a missing or null member gives the fallback,
// a member of the wrong type gives an error that names it.
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>

#include "weft/json.hpp"
#include "weft/result.hpp"

namespace weft::plugins {

template <class T>
Result<T> arg(const Json& args, const char* key, T fallback) {
  auto found = args.find(key);
  if (found == args.end() || found->is_null()) return fallback;
  if constexpr (std::is_same_v<T, bool>) {
    if (found->is_boolean()) return found->get<bool>();
    return fail(std::string(key) + " must be true or false");
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (found->is_string()) return found->get<std::string>();
    return fail(std::string(key) + " must be a text");
  } else {
    static_assert(std::is_integral_v<T>);
    const bool fits = found->is_number_unsigned()
                          ? std::in_range<T>(found->get<std::uint64_t>())
                          : found->is_number_integer() && std::in_range<T>(found->get<std::int64_t>());
    if (fits) return found->get<T>();
    return fail(std::string(key) + " must be a whole number from " + std::to_string(std::numeric_limits<T>::min()) +
                " to " + std::to_string(std::numeric_limits<T>::max()));
  }
}

}  // namespace weft::plugins
