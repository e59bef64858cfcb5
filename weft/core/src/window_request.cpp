#include "weft/window_request.hpp"

namespace weft {

namespace {

bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// True when the text starts with "scheme:" (RFC 3986: a letter, then letters, digits, "+", "-", ".").
bool has_scheme(std::string_view url) {
  if (url.empty() || !((url[0] >= 'a' && url[0] <= 'z') || (url[0] >= 'A' && url[0] <= 'Z'))) return false;
  for (char c : url.substr(1)) {
    if (c == ':') return true;
    if (!is_ascii_alnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

}  // namespace

Result<void> check_window_label(std::string_view label) {
  if (label.empty()) return fail("a window needs a label");
  for (char c : label) {
    if (!is_ascii_alnum(c) && c != '-' && c != '/' && c != ':' && c != '_')
      return fail("window label \"" + std::string(label) +
                  "\" may only hold letters, digits and the characters -, /, : and _");
  }
  return {};
}

Result<std::string> local_page_address(std::string_view url, std::string_view origin) {
  const std::string prefix = std::string(origin) + "/";
  if (url.starts_with(prefix)) return std::string(url);
  auto refuse = [&] {
    return fail("a window may only load a page of the application (a relative path or " + prefix + "...), not \"" +
                std::string(url) + "\"");
  };
  // "//host/page" means another host, even though it would be read here as a path.
  if (url.empty() || has_scheme(url) || url.starts_with("//")) return refuse();
  while (url.starts_with('/')) url.remove_prefix(1);
  return prefix + std::string(url);
}

}  // namespace weft
