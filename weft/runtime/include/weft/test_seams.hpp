#pragma once
// Failure injection and tracing for the test build of the layer. In the shipped program every
// function here answers "no" and is folded away.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace weft::test_seams {

#ifdef WEFT_TEST_SEAMS
// True when WEFT_TEST_FAIL names this point ("context-thread", "context-build", "plugin:<name>",
// "setup-hook").
bool inject_failure(std::string_view point);
// Writes "weft-trace: <what>" to standard error when WEFT_TEST_TRACE is set.
void trace(std::string_view what);
// With WEFT_TEST_TRACE set, traces "file chooser selection: <path>" each time a file chooser dialog
// (ours or the web view's) reports a change of its selection. The dialog sets its accept button's
// sensitivity only on that report, which comes a short while after the last key stroke in the name or
// location field; until then Return is not taken. Installed once at start.
void watch_file_choosers();
// How long the window state waits after the last change of a window before it saves:
// WEFT_TEST_SETTLE_MS when set (a test that looks at what an explicit save writes holds it off), else
// `normal`.
unsigned settle_delay_ms(unsigned normal);

// With WEFT_TEST_TIME_MAIN_WORK set, times one piece of main-thread work done for a page's command
// while it lives: the processor time the main thread spent on it, so that a busy test machine does
// not count. The test control's "stats" request reports the longest.
class TimedMainWork {
 public:
  explicit TimedMainWork(const char* what);
  ~TimedMainWork();
  TimedMainWork(const TimedMainWork&) = delete;
  TimedMainWork& operator=(const TimedMainWork&) = delete;

 private:
  const char* what_;
  std::int64_t started_ns_ = 0;
};
struct MainWork {
  std::int64_t us = 0;
  const char* what = "";
};
MainWork longest_main_work();

// The largest request body that carried a page's bytes to the native side (WebKit copies each one
// on the main thread before our handler sees it); "stats" reports it. Any thread.
void note_upload_body(std::size_t bytes);
std::size_t largest_upload_body();
#else
constexpr bool inject_failure(std::string_view) { return false; }
constexpr void trace(std::string_view) {}
constexpr unsigned settle_delay_ms(unsigned normal) { return normal; }
constexpr void watch_file_choosers() {}
struct TimedMainWork {
  explicit TimedMainWork(const char*) {}  // user-provided, so an unused instance draws no warning
};
constexpr void note_upload_body(std::size_t) {}
#endif

}  // namespace weft::test_seams
