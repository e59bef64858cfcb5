#include "weft/held_events.hpp"

#include "weft/app.hpp"
#include "weft/window.hpp"

namespace weft {

HeldEvents::HeldEvents(std::string event, std::string window) : event_(std::move(event)), window_(std::move(window)) {}

void HeldEvents::emit(App& app, Json payload) {
  held_.push_back(std::move(payload));
  // The first look comes from the event loop, after the configuration's windows exist (the loop
  // creates them as soon as it runs); later events wait behind the first.
  if (held_.size() == 1) app.run_on_main([this](App& app) { send_when_ready(app); });
}

void HeldEvents::send_when_ready(App& app) {
  if (Window* window = app.window(window_); window && !app.has_listener(event_, window->webview_label())) {
    app.when_listening(event_, window->webview_label(), [this](App& app) { send_when_ready(app); });
    return;
  }
  for (const Json& payload : held_) app.emit(event_, payload);
  held_.clear();
}

}  // namespace weft
