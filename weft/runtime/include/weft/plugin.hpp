#pragma once
// A plug-in: a named bundle of commands, page scripts and hooks that the builder registers.
#include <string>
#include <string_view>

#include "weft/json.hpp"
#include "weft/result.hpp"

namespace weft {

class App;
class Window;

class Plugin {
 public:
  virtual ~Plugin() = default;

  // The name the plug-in registers under; also the family name of its commands.
  virtual std::string_view name() const = 0;

  // Called once on the main thread while the shell is built, in registration order, with the
  // plug-in's entry of the configuration's plug-in settings (null when it has none). Commands are
  // registered here.
  virtual Result<void> setup(App& app, const Json& settings) = 0;

  // Script injected at document start into every local page (empty for none).
  virtual std::string page_script() const { return {}; }

  // Called on the main thread after a window and its webview exist, and before it is destroyed.
  virtual void window_created(Window&) {}
  virtual void window_destroyed(Window&) {}

  // Called on the main thread when the user follows a link of a page out of the application (the
  // window does not navigate there). A plug-in that opens such addresses in the system's handler,
  // under its own rules, does so and returns true.
  virtual bool open_address(std::string_view) { return false; }

  // Called on the main thread once, before the process ends through the event loop.
  virtual void exiting() {}
};

}  // namespace weft
