#include "updater/updater_plugin.hpp"

#include <cstdlib>

#include "updater/settings.hpp"
#include "updater/update_commands.hpp"

namespace weft::plugins::updater {

namespace {

using namespace weft::updater;

#ifdef WEFT_TEST_SEAMS
// End-to-end tests point the updater at their own feed and key (JSON of the plug-in's settings).
const Json* test_settings(const Json* settings, Json& replaced) {
  const char* text = std::getenv("WEFT_TEST_UPDATER_SETTINGS");
  if (!text) return settings;
  replaced = Json::parse(text, nullptr, false);
  return &replaced;
}
#endif

class UpdaterPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "updater"; }

  Result<void> setup(App& app, const Json& settings) override {
    const Json* entry = settings.is_null() ? nullptr : &settings;
#ifdef WEFT_TEST_SEAMS
    Json replaced;
    entry = test_settings(entry, replaced);
#endif
    auto parsed = UpdaterSettings::from_json(entry);
    if (!parsed) return std::unexpected(parsed.error());
    register_update_commands(app, std::move(*parsed));
    return {};
  }
};

}  // namespace

std::unique_ptr<Plugin> init() { return std::make_unique<UpdaterPlugin>(); }

}  // namespace weft::plugins::updater
