#pragma once
// The standard failure report of start-up: a failed expectation writes its message and the place
// in the program's source that expected it to standard error, and ends the process with status 101.
#include <string>
#include <string_view>
#include <type_traits>

#include "weft/result.hpp"

namespace weft {

inline constexpr int kFailureExitStatus = 101;

// The place a report names, e.g. {"src/lib", 89, 10}.
struct SourceSite {
  std::string_view file;
  unsigned line = 0;
  unsigned column = 0;
};

std::string failure_report(std::string_view message, const SourceSite& site);
[[noreturn]] void fail_expectation(std::string_view message, const SourceSite& site);

// Unwraps a result, or fails with "<message>: <error>" at the given site.
template <class T>
T expect(Result<T>&& result, std::string_view message, const SourceSite& site) {
  if (!result) fail_expectation(std::string(message) + ": " + result.error().message, site);
  if constexpr (!std::is_void_v<T>) return std::move(*result);
}

}  // namespace weft
