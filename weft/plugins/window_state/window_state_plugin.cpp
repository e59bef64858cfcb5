#include "window_state/window_state_plugin.hpp"

namespace weft::plugins::window_state {

namespace {

class WindowStatePlugin final : public Plugin {
 public:
  std::string_view name() const override { return "window-state"; }
  Result<void> setup(App&, const Json&) override { return {}; }
};

}  // namespace

std::unique_ptr<Plugin> init() { return std::make_unique<WindowStatePlugin>(); }

}  // namespace weft::plugins::window_state
