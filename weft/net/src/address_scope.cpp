#include "net/address_scope.hpp"

#include <algorithm>

namespace weft::http {

namespace {

const std::string* url_text(const Json& value) {
  if (!value.is_object() || value.size() != 1) return nullptr;
  auto url = value.find("url");
  return url != value.end() && url->is_string() ? url->get_ptr<const std::string*>() : nullptr;
}

}  // namespace

std::shared_ptr<const UrlPattern> PatternCache::get(const std::string& text) {
  std::lock_guard lock(mutex_);
  auto found = compiled_.find(text);
  if (found != compiled_.end()) return found->second;
  std::shared_ptr<const UrlPattern> compiled;
  if (auto parsed = UrlPattern::parse(text)) compiled = std::make_shared<const UrlPattern>(std::move(*parsed));
  compiled_.emplace(text, compiled);
  return compiled;
}

AddressScope AddressScope::of(const CommandScope& scope, PatternCache& patterns) {
  AddressScope out;
  for (const Json& value : scope.allow) {
    const std::string* text = url_text(value);
    if (auto pattern = text ? patterns.get(*text) : nullptr) out.allow_.push_back(std::move(pattern));
  }
  for (const Json& value : scope.deny) {
    const std::string* text = url_text(value);
    auto pattern = text ? patterns.get(*text) : nullptr;
    if (pattern)
      out.deny_.push_back(std::move(pattern));
    else
      out.deny_all_ = true;
  }
  return out;
}

bool AddressScope::admits(std::string_view url) const {
  auto matches = [url](const auto& pattern) { return pattern->matches(url); };
  return !deny_all_ && std::ranges::any_of(allow_, matches) && std::ranges::none_of(deny_, matches);
}

}  // namespace weft::http
