#include "weft/catalogue.hpp"

#include <algorithm>

namespace weft {

const Catalogue* find_catalogue(const CatalogueMap& catalogues, std::string_view name) {
  auto it = catalogues.find(name);
  return it == catalogues.end() ? nullptr : &it->second;
}

std::optional<CatalogueEntry> find_entry(const Catalogue& catalogue, std::string_view local_name) {
  if (local_name == kDefaultSetName) {
    if (!catalogue.default_set) return std::nullopt;
    return &*catalogue.default_set;
  }
  if (auto it = catalogue.permissions.find(local_name); it != catalogue.permissions.end()) return &it->second;
  if (auto it = catalogue.sets.find(local_name); it != catalogue.sets.end()) return &it->second;
  return std::nullopt;
}

ReferenceParts split_reference(std::string_view reference) {
  auto colon = reference.rfind(':');
  if (colon == std::string_view::npos) return {{}, reference};
  return {reference.substr(0, colon), reference.substr(colon + 1)};
}

namespace {

std::string in_quotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Walks a reference depth first. Sets are expanded once each; a set met again while it is still
// being expanded reaches itself.
class Expansion {
 public:
  explicit Expansion(const CatalogueMap& catalogues) : catalogues_(catalogues) {}

  Result<void> expand(std::string_view reference, std::string_view context_catalogue) {
    auto [catalogue_name, local_name] = split_reference(reference);
    if (reference.find(':') == std::string_view::npos) catalogue_name = context_catalogue;
    auto catalogue = catalogues_.find(catalogue_name);
    if (catalogue == catalogues_.end())
      return fail("permission reference " + in_quotes(reference) + " names no catalogue " + in_quotes(catalogue_name));
    auto entry = find_entry(catalogue->second, local_name);
    if (!entry)
      return fail("permission reference " + in_quotes(reference) + " names nothing in catalogue " +
                  in_quotes(catalogue->first));

    if (auto* permission = std::get_if<const CommandPermission*>(&*entry)) {
      bool seen =
          std::ranges::any_of(reached_, [&](const ReachedPermission& r) { return r.permission == *permission; });
      if (!seen) reached_.push_back({catalogue->first, *permission});
      return {};
    }

    const PermissionSet* set = std::get<const PermissionSet*>(*entry);
    if (std::ranges::find(expanding_, set) != expanding_.end())
      return fail("permission set " + in_quotes(catalogue->first + ":" + set->identifier) +
                  " reaches itself through its members");
    if (std::ranges::find(expanded_, set) != expanded_.end()) return {};
    expanding_.push_back(set);
    for (const auto& member : set->members) {
      if (auto done = expand(member, catalogue->first); !done) return done;
    }
    expanding_.pop_back();
    expanded_.push_back(set);
    return {};
  }

  std::vector<ReachedPermission> take() { return std::move(reached_); }

 private:
  const CatalogueMap& catalogues_;
  std::vector<ReachedPermission> reached_;
  std::vector<const PermissionSet*> expanding_;
  std::vector<const PermissionSet*> expanded_;
};

Result<void> check_catalogue(const CatalogueMap& catalogues, const std::string& name, const Catalogue& catalogue) {
  auto where = [&](std::string_view local) { return in_quotes(name + ":" + std::string(local)); };
  if (catalogue.default_set && catalogue.default_set->identifier != kDefaultSetName)
    return fail("the default set of catalogue " + in_quotes(name) + " is not named \"default\"");
  for (const auto& [key, permission] : catalogue.permissions) {
    if (key != permission.identifier) return fail("permission " + where(key) + " is stored under another identifier");
    if (key == kDefaultSetName || key.find(':') != std::string::npos)
      return fail("permission identifier " + where(key) + " is not a valid local name");
    if (catalogue.sets.contains(key)) return fail(where(key) + " names both a permission and a permission set");
  }
  for (const auto& [key, set] : catalogue.sets) {
    if (key != set.identifier) return fail("permission set " + where(key) + " is stored under another identifier");
    if (key == kDefaultSetName || key.find(':') != std::string::npos)
      return fail("permission set identifier " + where(key) + " is not a valid local name");
  }
  auto check_set = [&](const std::string& local) -> Result<void> {
    Expansion expansion(catalogues);
    return expansion.expand(local, name);
  };
  if (catalogue.default_set) {
    if (auto ok = check_set(std::string(kDefaultSetName)); !ok) return ok;
  }
  for (const auto& [key, set] : catalogue.sets) {
    if (auto ok = check_set(key); !ok) return ok;
  }
  return {};
}

}  // namespace

Result<std::vector<ReachedPermission>> expand_reference(const CatalogueMap& catalogues, std::string_view reference,
                                                        std::string_view context_catalogue) {
  Expansion expansion(catalogues);
  if (auto done = expansion.expand(reference, context_catalogue); !done)
    return std::unexpected(std::move(done.error()));
  return expansion.take();
}

Result<void> check_catalogues(const CatalogueMap& catalogues) {
  for (const auto& [name, catalogue] : catalogues) {
    if (auto ok = check_catalogue(catalogues, name, catalogue); !ok) return ok;
  }
  return {};
}

}  // namespace weft
