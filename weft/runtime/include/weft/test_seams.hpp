#pragma once
// Failure injection and tracing for the test build of the layer. In the shipped program every
// function here answers "no" and is folded away.
#include <string_view>

namespace weft::test_seams {

#ifdef WEFT_TEST_SEAMS
// True when WEFT_TEST_FAIL names this point ("context-thread", "context-build", "plugin:<name>",
// "setup-hook").
bool inject_failure(std::string_view point);
// Writes "weft-trace: <what>" to standard error when WEFT_TEST_TRACE is set.
void trace(std::string_view what);
#else
constexpr bool inject_failure(std::string_view) { return false; }
constexpr void trace(std::string_view) {}
#endif

}  // namespace weft::test_seams
