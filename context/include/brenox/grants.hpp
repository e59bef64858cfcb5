#pragma once
// The command authority of the program: the permission catalogues and the granted capability.
#include "weft/authority.hpp"

namespace brenox {

weft::Authority build_authority();

}  // namespace brenox
