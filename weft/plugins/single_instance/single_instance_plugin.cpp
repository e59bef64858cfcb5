#include "single_instance/single_instance_plugin.hpp"

namespace weft::plugins::single_instance {

namespace {

class SingleInstancePlugin final : public Plugin {
 public:
  explicit SingleInstancePlugin(SecondInstanceCallback callback) : callback_(std::move(callback)) {}
  std::string_view name() const override { return "single-instance"; }
  Result<void> setup(App&, const Json&) override { return {}; }

 private:
  SecondInstanceCallback callback_;
};

}  // namespace

std::unique_ptr<Plugin> init(SecondInstanceCallback callback) {
  return std::make_unique<SingleInstancePlugin>(std::move(callback));
}

}  // namespace weft::plugins::single_instance
