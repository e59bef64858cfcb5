#include "window_extras.hpp"

#include "app_impl.hpp"

namespace weft {

WindowExtras::~WindowExtras() {
  if (last_press) gdk_event_free(last_press);
  if (page_cursor) g_object_unref(page_cursor);
}

void WindowExtras::remember(const WindowConfig& config) {
  maximizable = config.maximizable;
  minimizable = config.minimizable;
  closable = config.closable;
  always_on_top = config.always_on_top;
  theme = config.theme;
}

Result<Window*> target_window(App& app, const Invocation& call) {
  std::string label = call.window;
  if (auto named = call.args.find("label"); named != call.args.end() && !named->is_null()) {
    if (!named->is_string()) return fail("label must be a text");
    label = named->get<std::string>();
  }
  Window* window = app.window(label);
  if (!window || !window->gtk_window()) return fail("no window labelled " + label);
  return window;
}

}  // namespace weft
