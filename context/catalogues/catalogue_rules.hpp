#pragma once
// The rules most catalogue entries follow, so that each catalogue is written down as its list of
// commands and the few entries that depart from the rules.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "weft/catalogue.hpp"

namespace brenox::catalogues {

using Names = std::initializer_list<std::string_view>;

// "set_webview_zoom" -> "set-webview-zoom".
std::string hyphenate(std::string_view command);

// "allow-" + hyphenate(command): the identifier of the permission that allows exactly `command`.
std::string allow_id(std::string_view command);

// A command permission with no version, description, scope values or platforms.
weft::CommandPermission permission(std::string identifier, Names allowed = {}, Names denied = {});

void add(weft::Catalogue& catalogue, weft::CommandPermission entry);
void add_set(weft::Catalogue& catalogue, std::string identifier, std::vector<std::string> members);

// For every command: "allow-<command>" allowing exactly it and "deny-<command>" denying exactly it.
void add_allow_deny_pairs(weft::Catalogue& catalogue, Names commands);

// The default set whose members are the allow permissions of `commands`, in that order.
weft::PermissionSet default_allowing(Names commands);

// A catalogue of the usual shape: the pairs of its commands and a default set of allow permissions.
weft::Catalogue rule_catalogue(Names commands, Names default_commands);

}  // namespace brenox::catalogues
