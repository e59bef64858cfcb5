#include "dialog/dialog_plugin.hpp"

namespace weft::plugins::dialog {

namespace {

class DialogPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "dialog"; }
  Result<void> setup(App&, const Json&) override { return {}; }
};

}  // namespace

std::unique_ptr<Plugin> init() { return std::make_unique<DialogPlugin>(); }

}  // namespace weft::plugins::dialog
