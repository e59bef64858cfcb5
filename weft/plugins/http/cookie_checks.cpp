#include "http/cookie_checks.hpp"

#include <glib.h>

#include <algorithm>

namespace weft::http {

namespace {

bool is_control(char c) { return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f; }

bool is_cookie_text(std::string_view text) {
  return std::ranges::none_of(text, [](char c) { return is_control(c) || c == ';'; }) &&
         g_utf8_validate_len(text.data(), text.size(), nullptr);
}

// Letters, digits, "-", "_" and "." of a host name, ":" of an IPv6 address (held without brackets).
bool is_host_char(char c) { return g_ascii_isalnum(c) || c == '-' || c == '_' || c == '.' || c == ':'; }

bool is_domain(std::string_view domain) {
  if (domain.size() > kMaxCookieDomainBytes) return false;
  if (domain.starts_with('.')) domain.remove_prefix(1);
  return !domain.empty() && std::ranges::all_of(domain, is_host_char);
}

bool is_path(std::string_view path) {
  return path.starts_with('/') && path.size() <= kMaxCookiePathBytes && is_cookie_text(path);
}

}  // namespace

bool is_storable_cookie(std::string_view name, std::string_view value, std::string_view domain, std::string_view path) {
  return !(name.empty() && value.empty()) && name.size() + value.size() <= kMaxCookieNameValueBytes &&
         name.find('=') == std::string_view::npos && is_cookie_text(name) && is_cookie_text(value) &&
         is_domain(domain) && is_path(path);
}

}  // namespace weft::http
