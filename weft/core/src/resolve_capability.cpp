#include "weft/capability.hpp"

namespace weft {

namespace {

Result<std::vector<LabelPattern>> parse_patterns(const std::vector<std::string>& texts) {
  std::vector<LabelPattern> patterns;
  for (const auto& text : texts) {
    auto pattern = LabelPattern::parse(text);
    if (!pattern) return std::unexpected(std::move(pattern.error()));
    patterns.push_back(std::move(*pattern));
  }
  return patterns;
}

// The grant's values come first, then the permission's own; a list is present when either is.
std::optional<ScopeValue::List> join_scope(const std::optional<ScopeValue::List>& from_grant,
                                           const std::optional<ScopeValue::List>& from_permission) {
  if (!from_grant && !from_permission) return std::nullopt;
  ScopeValue::List joined;
  if (from_grant) joined = *from_grant;
  if (from_permission) joined.insert(joined.end(), from_permission->begin(), from_permission->end());
  return joined;
}

void append(ScopeValue::List& to, const std::optional<ScopeValue::List>& values) {
  if (values) to.insert(to.end(), values->begin(), values->end());
}

class Resolution {
 public:
  Resolution(std::vector<LabelPattern> windows, std::vector<LabelPattern> webviews)
      : windows_(std::move(windows)), webviews_(std::move(webviews)) {}

  void add(const Grant& grant, const ReachedPermission& reached) {
    const CommandPermission& permission = *reached.permission;
    auto allow = join_scope(grant.allow, permission.allowed_scope);
    auto deny = join_scope(grant.deny, permission.denied_scope);

    if (permission.allowed_commands.empty() && permission.denied_commands.empty()) {
      auto global = set_.global_scopes.try_emplace(std::string(reached.catalogue)).first;
      append(global->second.allow, allow);
      append(global->second.deny, deny);
      return;
    }

    std::optional<std::uint64_t> scope_id;
    if (allow || deny) {
      scope_id = ++scope_counter_;
      set_.scopes.emplace(*scope_id,
                          ResolvedScope{allow.value_or(ScopeValue::List{}), deny.value_or(ScopeValue::List{})});
    }
    auto family = command_family(reached.catalogue);
    file(set_.allowed, family, permission.allowed_commands, scope_id);
    file(set_.denied, family, permission.denied_commands, scope_id);
  }

  ResolvedCommandSet take() { return std::move(set_); }

 private:
  // Names are filed as they stand, whether or not the family has such a command; a command
  // reached twice gets two entries.
  void file(CommandMap& map, std::string_view family, const std::vector<std::string>& commands,
            std::optional<std::uint64_t> scope_id) {
    for (const auto& command : commands) {
      auto key = map.find(CommandKeyView{family, command});
      if (key == map.end())
        key = map.emplace(CommandKey{std::string(family), command}, std::vector<ResolvedCommand>{}).first;
      key->second.push_back(ResolvedCommand{windows_, webviews_, scope_id});
    }
  }

  std::vector<LabelPattern> windows_;
  std::vector<LabelPattern> webviews_;
  std::uint64_t scope_counter_ = 0;
  ResolvedCommandSet set_;
};

}  // namespace

Result<ResolvedCommandSet> resolve_capability(const Capability& capability, const CatalogueMap& catalogues) {
  auto windows = parse_patterns(capability.windows);
  if (!windows) return std::unexpected(std::move(windows.error()));
  auto webviews = parse_patterns(capability.webviews);
  if (!webviews) return std::unexpected(std::move(webviews.error()));

  Resolution resolution(std::move(*windows), std::move(*webviews));
  for (const auto& grant : capability.grants) {
    if (grant.reference.find(':') == std::string::npos)
      return fail("grant \"" + grant.reference + "\" must name its catalogue (\"catalogue:name\")");
    auto reached = expand_reference(catalogues, grant.reference);
    if (!reached) return std::unexpected(std::move(reached.error()));
    for (const auto& permission : *reached) resolution.add(grant, permission);
  }
  // The application defines no commands of its own, so there is no catalogue to hold them against.
  return resolution.take();
}

}  // namespace weft
