#include "catalogue_rules.hpp"

#include <algorithm>

namespace brenox::catalogues {

std::string hyphenate(std::string_view command) {
  std::string id(command);
  std::ranges::replace(id, '_', '-');
  return id;
}

std::string allow_id(std::string_view command) { return "allow-" + hyphenate(command); }

namespace {
std::vector<std::string> to_strings(Names names) { return {names.begin(), names.end()}; }
}  // namespace

weft::CommandPermission permission(std::string identifier, Names allowed, Names denied) {
  weft::CommandPermission entry;
  entry.identifier = std::move(identifier);
  entry.allowed_commands = to_strings(allowed);
  entry.denied_commands = to_strings(denied);
  return entry;
}

void add(weft::Catalogue& catalogue, weft::CommandPermission entry) {
  auto key = entry.identifier;
  catalogue.permissions.insert_or_assign(std::move(key), std::move(entry));
}

void add_set(weft::Catalogue& catalogue, std::string identifier, std::vector<std::string> members) {
  auto key = identifier;
  catalogue.sets.insert_or_assign(std::move(key), weft::PermissionSet{std::move(identifier), "", std::move(members)});
}

void add_allow_deny_pairs(weft::Catalogue& catalogue, Names commands) {
  for (auto command : commands) {
    add(catalogue, permission(allow_id(command), {command}));
    add(catalogue, permission("deny-" + hyphenate(command), {}, {command}));
  }
}

weft::PermissionSet default_allowing(Names commands) {
  weft::PermissionSet set{std::string(weft::kDefaultSetName), "", {}};
  for (auto command : commands) set.members.push_back(allow_id(command));
  return set;
}

weft::Catalogue rule_catalogue(Names commands, Names default_commands) {
  weft::Catalogue catalogue;
  catalogue.default_set = default_allowing(default_commands);
  add_allow_deny_pairs(catalogue, commands);
  return catalogue;
}

}  // namespace brenox::catalogues
