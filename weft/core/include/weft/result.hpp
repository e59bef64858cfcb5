#pragma once
// Errors at the edges travel as values: Result<T> holds a T or an Error with a clear text.
#include <expected>
#include <string>
#include <utility>

namespace weft {

struct Error {
  std::string message;
};

template <class T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) { return std::unexpected(Error{std::move(message)}); }

}  // namespace weft
