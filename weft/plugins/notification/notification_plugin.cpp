#include "notification/notification_plugin.hpp"

namespace weft::plugins::notification {

namespace {

class NotificationPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "notification"; }
  Result<void> setup(App&, const Json&) override { return {}; }
};

}  // namespace

std::unique_ptr<Plugin> init() { return std::make_unique<NotificationPlugin>(); }

}  // namespace weft::plugins::notification
