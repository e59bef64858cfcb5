#include <source_location>

#include "brenox/grants.hpp"
#include "weft/failure.hpp"

namespace brenox {

namespace {

weft::SourceSite here(std::source_location at = std::source_location::current()) {
  return {"context/catalogues/authority.cpp", at.line(), at.column()};
}

}  // namespace

weft::Result<weft::Capability> program_capability() {
  auto json = weft::Json::parse(capability_text(), nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) return weft::fail("the capability is not valid JSON");
  return weft::capability_from_json(json);
}

weft::Authority build_authority() {
  auto catalogues = build_catalogues();
  weft::expect(weft::check_catalogues(catalogues), "the permission catalogues are broken", here());
  auto capability = weft::expect(program_capability(), "the capability cannot be read", here());
  auto set = weft::expect(weft::resolve_capability(capability, catalogues),
                          "the capability cannot be resolved", here());
  return weft::Authority(std::move(catalogues), std::move(set));
}

}  // namespace brenox
