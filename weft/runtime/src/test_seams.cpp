#include "weft/test_seams.hpp"

#ifdef WEFT_TEST_SEAMS
#include <gtk/gtk.h>
#include <time.h>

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

void watch_file_choosers() {
  if (std::getenv("WEFT_TEST_TRACE") == nullptr) return;
  auto on_selection = +[](GtkFileChooser* changed, gpointer) {
    char* name = gtk_file_chooser_get_filename(changed);
    trace(std::string("file chooser selection: ") + (name != nullptr ? name : ""));
    g_free(name);
  };
  GList* windows = gtk_window_list_toplevels();
  for (GList* window = windows; window != nullptr; window = window->next) {
    if (!GTK_IS_FILE_CHOOSER_DIALOG(window->data) || g_object_get_data(G_OBJECT(window->data), "weft-watched")) continue;
    g_object_set_data(G_OBJECT(window->data), "weft-watched", window->data);
    g_signal_connect(window->data, "selection-changed", G_CALLBACK(on_selection), nullptr);
  }
  g_list_free(windows);
}

unsigned settle_delay_ms(unsigned normal) {
  const char* set = std::getenv("WEFT_TEST_SETTLE_MS");
  return set != nullptr ? static_cast<unsigned>(std::strtoul(set, nullptr, 10)) : normal;
}

namespace {

MainWork longest;  // main thread only

bool timing_main_work() {
  static const bool on = std::getenv("WEFT_TEST_TIME_MAIN_WORK") != nullptr;
  return on;
}

// Processor time of the calling thread.
std::int64_t thread_time_ns() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

TimedMainWork::TimedMainWork(const char* what) : what_(what) {
  if (!timing_main_work()) return;
  started_ns_ = thread_time_ns();
}

TimedMainWork::~TimedMainWork() {
  if (!timing_main_work()) return;
  const std::int64_t held_us = (thread_time_ns() - started_ns_) / 1000;
  if (held_us > longest.us) longest = MainWork{held_us, what_};
}

MainWork longest_main_work() { return longest; }

}  // namespace weft::test_seams
#endif
