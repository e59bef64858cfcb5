#include <source_location>

#include "brenox/grants.hpp"
#include "weft/failure.hpp"

namespace brenox {

namespace {

weft::SourceSite here(std::source_location at = std::source_location::current()) {
  return {"context/src/authority.cpp", at.line(), at.column()};
}

}  // namespace

weft::Authority build_authority() {
  auto catalogues = build_catalogues();
  weft::expect(weft::check_catalogues(catalogues), "the permission catalogues are broken", here());
  return weft::Authority(std::move(catalogues), resolved_command_set());
}

}  // namespace brenox
