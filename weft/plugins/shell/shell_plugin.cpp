#include "shell/shell_plugin.hpp"

namespace weft::plugins::shell {

namespace {

class ShellPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "shell"; }
  Result<void> setup(App&, const Json&) override { return {}; }
};

}  // namespace

std::unique_ptr<Plugin> init() { return std::make_unique<ShellPlugin>(); }

}  // namespace weft::plugins::shell
