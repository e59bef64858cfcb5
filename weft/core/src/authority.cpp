#include "weft/authority.hpp"

#include <algorithm>

namespace weft {

namespace {

bool any_matches(const std::vector<LabelPattern>& patterns, std::string_view label) {
  return std::ranges::any_of(patterns, [&](const LabelPattern& p) { return p.matches(label); });
}

bool fits(const ResolvedCommand& entry, const Caller& caller) {
  return caller.local &&
         (any_matches(entry.webviews, caller.webview_label) || any_matches(entry.windows, caller.window_label));
}

}  // namespace

Authority::Authority(CatalogueMap catalogues, ResolvedCommandSet set)
    : catalogues_(std::move(catalogues)), set_(std::move(set)) {}

std::optional<std::vector<const ResolvedCommand*>> Authority::admit_command(std::string_view family,
                                                                            std::string_view command,
                                                                            const Caller& caller) const {
  if (family.empty() && !set_.check_app_commands) return std::vector<const ResolvedCommand*>{};

  const CommandKeyView key{family, command};
  if (set_.denied.contains(key)) return std::nullopt;
  auto granted = set_.allowed.find(key);
  if (granted == set_.allowed.end()) return std::nullopt;

  std::vector<const ResolvedCommand*> admitted;  // allocates only once an entry qualifies
  for (const auto& entry : granted->second) {
    if (fits(entry, caller)) admitted.push_back(&entry);
  }
  if (admitted.empty()) return std::nullopt;
  return admitted;
}

ResolvedScope Authority::admitted_scope(std::span<const ResolvedCommand* const> admitted) const {
  ResolvedScope joined;
  for (const ResolvedCommand* entry : admitted) {
    if (!entry->scope_id) continue;
    auto scope = set_.scopes.find(*entry->scope_id);
    if (scope == set_.scopes.end()) continue;
    joined.allow.insert(joined.allow.end(), scope->second.allow.begin(), scope->second.allow.end());
    joined.deny.insert(joined.deny.end(), scope->second.deny.begin(), scope->second.deny.end());
  }
  return joined;
}

ResolvedScope Authority::catalogue_scope(std::string_view catalogue) const {
  auto scope = set_.global_scopes.find(catalogue);
  return scope == set_.global_scopes.end() ? ResolvedScope{} : scope->second;
}

}  // namespace weft
