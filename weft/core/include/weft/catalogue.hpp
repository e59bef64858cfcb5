#pragma once
// Permission catalogues: one per built-in command family ("core:window") and one per plug-in
// ("fs"). A catalogue lists command permissions (each allows or denies named commands and may
// carry scope values), groups them into permission sets and names a default set. A capability
// grants permissions and sets by reference; expanding the references gives the commands it admits.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "weft/json.hpp"
#include "weft/result.hpp"
#include "weft/scope_value.hpp"

namespace weft {

struct CommandPermission {
  std::uint64_t version = 0;  // 0: no version
  std::string identifier;     // local name, never holds ":"
  std::optional<std::string> description{};
  std::vector<std::string> allowed_commands{};
  std::vector<std::string> denied_commands{};
  // Absent differs from empty: an absent list adds nothing to a resolved scope.
  std::optional<ScopeValue::List> allowed_scope{};
  std::optional<ScopeValue::List> denied_scope{};
  std::optional<std::vector<std::uint8_t>> platforms{};  // operating-system codes; absent: all

  friend bool operator==(const CommandPermission&, const CommandPermission&) = default;
};

struct PermissionSet {
  std::string identifier;
  std::string description;
  // Permission references: a bare local name of the set's own catalogue, or "catalogue:local".
  std::vector<std::string> members;

  friend bool operator==(const PermissionSet&, const PermissionSet&) = default;
};

struct Catalogue {
  std::optional<PermissionSet> default_set;  // found under the local name "default"
  std::map<std::string, CommandPermission, std::less<>> permissions;
  std::map<std::string, PermissionSet, std::less<>> sets;  // never holds "default"
  std::optional<Json> global_scope_schema;
};

// Catalogue name -> catalogue, names ordered by their bytes.
using CatalogueMap = std::map<std::string, Catalogue, std::less<>>;

inline constexpr std::string_view kDefaultSetName = "default";

const Catalogue* find_catalogue(const CatalogueMap& catalogues, std::string_view name);

using CatalogueEntry = std::variant<const CommandPermission*, const PermissionSet*>;

// "default" gives the default set; otherwise the command permissions are searched, then the sets.
std::optional<CatalogueEntry> find_entry(const Catalogue& catalogue, std::string_view local_name);

// A reference split at its last ":" ("core:window:allow-close" -> "core:window", "allow-close");
// a reference without ":" has an empty catalogue part.
struct ReferenceParts {
  std::string_view catalogue;
  std::string_view local_name;
};
ReferenceParts split_reference(std::string_view reference);

struct ReachedPermission {
  std::string_view catalogue;  // the key in the catalogue map
  const CommandPermission* permission;
};

// The command permissions a reference reaches, in member order, each once. A bare local name
// stands in `context_catalogue`. Fails on a reference that names no catalogue or entry, and on a
// set that reaches itself through its members.
Result<std::vector<ReachedPermission>> expand_reference(const CatalogueMap& catalogues, std::string_view reference,
                                                        std::string_view context_catalogue = {});

// Checks that every catalogue is well formed: keys equal identifiers, no local name is both a
// permission and a set, "default" is only the default set, no identifier holds ":", and every
// set expands (all references resolve, no set reaches itself).
Result<void> check_catalogues(const CatalogueMap& catalogues);

}  // namespace weft
