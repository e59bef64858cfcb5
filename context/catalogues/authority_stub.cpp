#include "brenox/grants.hpp"

namespace brenox {

// Until the catalogues are written down the authority admits nothing.
weft::Authority build_authority() { return weft::Authority{}; }

}  // namespace brenox
