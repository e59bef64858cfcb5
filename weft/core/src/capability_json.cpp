#include <initializer_list>

#include "weft/capability.hpp"

namespace weft {

namespace {

Result<void> only_known_keys(const Json& object, std::string_view what, std::initializer_list<std::string_view> known) {
  for (const auto& [key, value] : object.items()) {
    bool found = false;
    for (auto name : known) found = found || key == name;
    if (!found) return fail(std::string(what) + " has an unknown key \"" + key + "\"");
  }
  return {};
}

Result<std::vector<std::string>> text_list(const Json& object, const char* key) {
  std::vector<std::string> texts;
  if (!object.contains(key)) return texts;
  const Json& list = object[key];
  if (!list.is_array()) return fail(std::string("capability \"") + key + "\" must be a list");
  for (const auto& item : list) {
    if (!item.is_string()) return fail(std::string("capability \"") + key + "\" must hold texts only");
    texts.push_back(item.get<std::string>());
  }
  return texts;
}

Result<std::optional<ScopeValue::List>> scope_list(const Json& grant, const char* key) {
  if (!grant.contains(key)) return std::nullopt;
  const Json& list = grant[key];
  if (!list.is_array()) return fail(std::string("grant scope \"") + key + "\" must be a list");
  ScopeValue::List values;
  for (const auto& item : list) {
    auto value = scope_value_from_json(item);
    if (!value) return std::unexpected(std::move(value.error()));
    values.push_back(std::move(*value));
  }
  return values;
}

Result<Grant> grant_from_json(const Json& json) {
  if (json.is_string()) return Grant{json.get<std::string>(), std::nullopt, std::nullopt};
  if (!json.is_object() || !json.contains("identifier") || !json["identifier"].is_string())
    return fail("a grant is a permission reference or an object with an \"identifier\" text");
  if (auto ok = only_known_keys(json, "a grant", {"identifier", "allow", "deny"}); !ok)
    return std::unexpected(std::move(ok.error()));
  Grant grant{json["identifier"].get<std::string>(), std::nullopt, std::nullopt};
  auto allow = scope_list(json, "allow");
  if (!allow) return std::unexpected(std::move(allow.error()));
  auto deny = scope_list(json, "deny");
  if (!deny) return std::unexpected(std::move(deny.error()));
  grant.allow = std::move(*allow);
  grant.deny = std::move(*deny);
  return grant;
}

}  // namespace

Result<Capability> capability_from_json(const Json& json) {
  if (!json.is_object()) return fail("a capability must be a JSON object");
  if (auto ok = only_known_keys(json, "the capability", {"windows", "webviews", "local", "remote", "permissions"}); !ok)
    return std::unexpected(std::move(ok.error()));
  // Matching a remote page's address needs a full URL-pattern check; the program grants commands
  // to its own pages only, so a capability that reaches further is refused outright.
  if (json.contains("local") && json["local"] != true)
    return fail("the capability must admit local pages (\"local\": true)");
  if (json.contains("remote") && json["remote"] != Json::array())
    return fail("the capability must name no remote addresses: only local pages get commands");

  Capability capability;
  auto windows = text_list(json, "windows");
  if (!windows) return std::unexpected(std::move(windows.error()));
  auto webviews = text_list(json, "webviews");
  if (!webviews) return std::unexpected(std::move(webviews.error()));
  capability.windows = std::move(*windows);
  capability.webviews = std::move(*webviews);

  if (!json.contains("permissions") || !json["permissions"].is_array())
    return fail("the capability must list its \"permissions\"");
  for (const auto& item : json["permissions"]) {
    auto grant = grant_from_json(item);
    if (!grant) return std::unexpected(std::move(grant.error()));
    capability.grants.push_back(std::move(*grant));
  }
  return capability;
}

}  // namespace weft
