#pragma once
// The command authority of the program: the permission catalogues and the granted capability.
#include <string_view>

#include "weft/authority.hpp"
#include "weft/capability.hpp"
#include "weft/catalogue.hpp"

namespace brenox {

// The twenty permission catalogues of the shell's command families and plug-ins.
weft::CatalogueMap build_catalogues();

// The capability's JSON text, as configured with the build's application host and product domain.
std::string_view capability_text();
weft::Result<weft::Capability> program_capability();

// The catalogues and the capability resolved over them. A failure here is a fault of the build:
// it reports what is broken and ends the process like any other start-up failure.
weft::Authority build_authority();

}  // namespace brenox
