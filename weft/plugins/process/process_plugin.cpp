#include "process/process_plugin.hpp"

namespace weft::plugins::process {

namespace {

class ProcessPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "process"; }
  Result<void> setup(App&, const Json&) override { return {}; }
};

}  // namespace

std::unique_ptr<Plugin> init() { return std::make_unique<ProcessPlugin>(); }

}  // namespace weft::plugins::process
