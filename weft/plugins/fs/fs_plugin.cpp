#include "fs/fs_plugin.hpp"

namespace weft::plugins::fs {

namespace {

class FsPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "fs"; }
  Result<void> setup(App&, const Json&) override { return {}; }
};

}  // namespace

std::unique_ptr<Plugin> init() { return std::make_unique<FsPlugin>(); }

}  // namespace weft::plugins::fs
