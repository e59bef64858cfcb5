// A window whose web process ends (a crash, the out-of-memory killer, a kill) would keep showing its
// last picture with nothing behind it: no page, no bridge, no way to close a frameless window. It
// says so on standard error and loads its page again in a new web process.
#include <cstdio>
#include <string>

#include "app_impl.hpp"

namespace weft {

namespace {

struct Revival {
  std::string label;
  // Set from a reload after an end until that page has loaded: a page that takes its process down
  // while it loads is not loaded again and again.
  bool reloading = false;
};

const char* reason_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed or was killed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "was ended by the program";
  }
  return "ended";
}

void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto& revival = *static_cast<Revival*>(data);
  if (revival.reloading) {
    std::fprintf(stderr, "the web process of window %s %s again before its page loaded; not loading it again\n",
                 revival.label.c_str(), reason_text(reason));
    return;
  }
  std::fprintf(stderr, "the web process of window %s ended: it %s; loading the page again\n", revival.label.c_str(),
               reason_text(reason));
  revival.reloading = true;
  webkit_web_view_reload(view);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_FINISHED) static_cast<Revival*>(data)->reloading = false;
}

}  // namespace

void revive_ended_web_process(WebKitWebView* view, const std::string& label) {
  auto* revival = new Revival{label};
  g_object_set_data_full(G_OBJECT(view), "weft-revival", revival,
                         [](gpointer data) { delete static_cast<Revival*>(data); });
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_terminated), revival);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), revival);
}

}  // namespace weft
