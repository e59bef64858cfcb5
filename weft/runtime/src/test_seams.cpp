#include "weft/test_seams.hpp"

#ifdef WEFT_TEST_SEAMS
#include <cstdio>
#include <cstdlib>
#include <string>

namespace weft::test_seams {

bool inject_failure(std::string_view point) {
  const char* wanted = std::getenv("WEFT_TEST_FAIL");
  return wanted != nullptr && point == wanted;
}

void trace(std::string_view what) {
  if (std::getenv("WEFT_TEST_TRACE") == nullptr) return;
  std::fprintf(stderr, "weft-trace: %.*s\n", static_cast<int>(what.size()), what.data());
  std::fflush(stderr);
}

}  // namespace weft::test_seams
#endif
