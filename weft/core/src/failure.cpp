#include "weft/failure.hpp"

#include <cstdio>
#include <cstdlib>

namespace weft {

std::string failure_report(std::string_view message, const SourceSite& site) {
  return "failed at " + std::string(site.file) + ":" + std::to_string(site.line) + ":" + std::to_string(site.column) +
         ":\n" + std::string(message) + "\n";
}

void fail_expectation(std::string_view message, const SourceSite& site) {
  std::fputs(failure_report(message, site).c_str(), stderr);
  std::fflush(stderr);
  std::_Exit(kFailureExitStatus);
}

}  // namespace weft
