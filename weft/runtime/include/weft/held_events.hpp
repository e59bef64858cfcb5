#pragma once
// Events kept until a page listens, for events that may come before the page that wants them has
// loaded (links that later launches hand over while the program starts).
#include <deque>
#include <string>

#include "weft/json.hpp"

namespace weft {

class App;

// Sends events of one name to every listener of the application, as App::emit does, but keeps
// them while the given window exists and its page does not listen to that event yet (or while the
// windows are still being created), and then sends them in the order they came. When the window is
// gone, they go out at once. Main thread only; lives as long as the application.
class HeldEvents {
 public:
  HeldEvents(std::string event, std::string window);
  HeldEvents(const HeldEvents&) = delete;
  HeldEvents& operator=(const HeldEvents&) = delete;

  void emit(App& app, Json payload);

 private:
  // Sends what is held when the page listens or the window is gone; otherwise waits for that.
  void send_when_ready(App& app);

  const std::string event_;
  const std::string window_;
  std::deque<Json> held_;
};

}  // namespace weft
