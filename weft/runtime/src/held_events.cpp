#include "weft/held_events.hpp"

#include <glib.h>

#include "weft/app.hpp"
#include "weft/window.hpp"

namespace weft {

namespace {

// How often a page is looked at while events wait for it. The first look comes after the event
// loop has created the configuration's windows, which it does as soon as it runs.
constexpr guint kCheckEveryMs = 50;

}  // namespace

HeldEvents::HeldEvents(std::string event, std::string window) : event_(std::move(event)), window_(std::move(window)) {}

HeldEvents::~HeldEvents() {
  if (timer_) g_source_remove(timer_);
}

bool HeldEvents::ready(App& app) const {
  Window* window = app.window(window_);
  return window == nullptr || app.has_listener(event_, window->webview_label());
}

void HeldEvents::emit(App& app, Json payload) {
  if (held_.empty() && app.window(window_) && ready(app)) return app.emit(event_, payload);
  held_.push_back(std::move(payload));
  app_ = &app;
  if (!timer_) timer_ = g_timeout_add(kCheckEveryMs, &HeldEvents::check, this);
}

int HeldEvents::check(void* data) {
  auto* self = static_cast<HeldEvents*>(data);
  if (!self->ready(*self->app_)) return G_SOURCE_CONTINUE;
  for (const Json& payload : self->held_) self->app_->emit(self->event_, payload);
  self->held_.clear();
  self->timer_ = 0;
  return G_SOURCE_REMOVE;
}

}  // namespace weft
