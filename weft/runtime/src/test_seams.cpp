#include "weft/test_seams.hpp"

#ifdef WEFT_TEST_SEAMS
#include <gtk/gtk.h>
#include <time.h>

#include <atomic>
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

namespace {

void on_chooser_selection(GtkFileChooser* chooser, gpointer) {
  char* name = gtk_file_chooser_get_filename(chooser);
  trace(std::string("file chooser selection: ") + (name != nullptr ? name : ""));
  g_free(name);
}

gboolean on_widget_mapped(GSignalInvocationHint*, guint, const GValue* params, gpointer) {
  auto* widget = static_cast<GObject*>(g_value_get_object(&params[0]));
  if (GTK_IS_FILE_CHOOSER_DIALOG(widget) && g_object_get_data(widget, "weft-watched") == nullptr) {
    g_object_set_data(widget, "weft-watched", widget);
    g_signal_connect(widget, "selection-changed", G_CALLBACK(on_chooser_selection), nullptr);
  }
  return TRUE;  // stays for every later dialog
}

}  // namespace

void watch_file_choosers() {
  if (std::getenv("WEFT_TEST_TRACE") == nullptr) return;
  g_type_class_unref(g_type_class_ref(GTK_TYPE_WIDGET));
  g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, on_widget_mapped, nullptr, nullptr);
}

unsigned settle_delay_ms(unsigned normal) {
  const char* set = std::getenv("WEFT_TEST_SETTLE_MS");
  return set != nullptr ? static_cast<unsigned>(std::strtoul(set, nullptr, 10)) : normal;
}

namespace {

MainWork longest;  // main thread only
std::atomic<std::size_t> largest_body{0};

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

void note_upload_body(std::size_t bytes) {
  std::size_t seen = largest_body.load();
  while (bytes > seen && !largest_body.compare_exchange_weak(seen, bytes)) {
  }
}

std::size_t largest_upload_body() { return largest_body.load(); }

}  // namespace weft::test_seams
#endif
