#include "http/http_plugin.hpp"

namespace weft::plugins::http {

namespace {

class HttpPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "http"; }
  Result<void> setup(App&, const Json&) override { return {}; }
};

}  // namespace

std::unique_ptr<Plugin> init() { return std::make_unique<HttpPlugin>(); }

}  // namespace weft::plugins::http
