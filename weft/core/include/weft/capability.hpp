#pragma once
// A capability grants permissions and permission sets to the pages of the windows it names.
// Resolving it over the catalogues gives the resolved command set the authority decides from.
#include <optional>
#include <string>
#include <vector>

#include "weft/catalogue.hpp"
#include "weft/command_set.hpp"
#include "weft/json.hpp"
#include "weft/result.hpp"
#include "weft/scope_value.hpp"

namespace weft {

struct Grant {
  std::string reference;  // "catalogue:local name"
  std::optional<ScopeValue::List> allow{};
  std::optional<ScopeValue::List> deny{};
};

// Only local pages are ever granted commands: a capability names no remote address.
struct Capability {
  std::vector<std::string> windows;   // label patterns
  std::vector<std::string> webviews;  // label patterns
  std::vector<Grant> grants;          // in order
};

// Reads a capability written as JSON:
//   {"windows": ["main"], "webviews": [], "local": true, "remote": [],
//    "permissions": ["core:default", {"identifier": "http:default", "allow": [{"url": "..."}],
//                                     "deny": [...]}]}
// "webviews", "local" and "remote" may be left out; "local" must be true and "remote" empty.
Result<Capability> capability_from_json(const Json& json);

// Expands every grant, in order, and files each command that a reached permission allows or
// denies under its command key. Scope ids count from 1 in the order the scoped permissions are
// reached; a permission that names no command adds its scope to its catalogue's global scope.
// Fails on a reference that names nothing, a set that reaches itself, or a bad label pattern.
Result<ResolvedCommandSet> resolve_capability(const Capability& capability, const CatalogueMap& catalogues);

}  // namespace weft
