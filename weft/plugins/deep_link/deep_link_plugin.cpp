#include "deep_link/deep_link_plugin.hpp"

namespace weft::plugins::deep_link {

namespace {

class DeepLinkPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "deep-link"; }
  Result<void> setup(App&, const Json&) override { return {}; }
};

}  // namespace

std::unique_ptr<Plugin> init() { return std::make_unique<DeepLinkPlugin>(); }

}  // namespace weft::plugins::deep_link
