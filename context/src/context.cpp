#include <stdexcept>

#include "brenox/assets.hpp"
#include "brenox/context.hpp"
#include "brenox/grants.hpp"
#include "weft/embedded_assets.hpp"

namespace brenox {

namespace {

weft::PackageInfo package_info(const weft::Config& config) {
  auto version = weft::SemVer::parse(config.version);
  // The version is a constant of the build; a text that does not parse is a fault of the build.
  if (!version) throw std::logic_error("the program's version does not parse: " + version.error().message);
  return weft::PackageInfo{
      .name = config.product_name,
      .version = *version,
      .authors = "you",
      .description = "Project hub",
      .internal_name = "app",
  };
}

}  // namespace

weft::Context build_application_context(const weft::AssetTableDescriptor& assets) {
  weft::Context context;
  context.config = configuration();
  context.assets = std::make_unique<weft::EmbeddedAssets>(assets);
  context.default_window_icon = default_window_icon();
  context.package_info = package_info(context.config);
  context.authority = build_authority();
  return context;
}

}  // namespace brenox
