#include "deep_link/link_rule.hpp"

#include <glib.h>

#include <algorithm>

namespace weft::plugins::deep_link {

std::optional<std::string> scheme_name(std::string_view text) {
  if (text.empty() || !g_ascii_isalpha(text.front())) return std::nullopt;
  std::string lowered;
  for (char c : text) {
    if (!g_ascii_isalnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    lowered += g_ascii_tolower(c);
  }
  return lowered;
}

Result<std::vector<std::string>> schemes_from_settings(const Json& settings) {
  if (settings.is_null()) return std::vector<std::string>{};
  if (!settings.is_object()) return fail("the deep-link settings must be an object");
  const auto desktop = settings.find("desktop");
  if (desktop == settings.end()) return std::vector<std::string>{};
  if (!desktop->is_object() || !desktop->contains("schemes") || !desktop->at("schemes").is_array())
    return fail("the deep-link settings need desktop.schemes, a list of URL schemes");
  std::vector<std::string> schemes;
  for (const Json& entry : desktop->at("schemes")) {
    std::optional<std::string> scheme = entry.is_string() ? scheme_name(entry.get<std::string>()) : std::nullopt;
    if (!scheme) return fail("not a URL scheme in desktop.schemes: " + entry.dump());
    schemes.push_back(std::move(*scheme));
  }
  return schemes;
}

namespace {

bool starts_escape(std::string_view rest) {
  return rest.size() >= 3 && g_ascii_isxdigit(rest[1]) && g_ascii_isxdigit(rest[2]);
}

// The text that the parser checks: GLib refuses a "%" that starts no escape, which links in the
// wild carry in their path, query or fragment (tokens, signatures), so there such a "%" is checked
// as the escape "%25". The scheme and the authority ("//" up to the next "/", "?" or "#") are
// checked as they are.
std::string checkable(std::string_view link) {
  std::size_t tail = link.find(':');
  if (tail == std::string_view::npos) return std::string(link);
  ++tail;
  if (link.substr(tail).starts_with("//")) tail = std::min(link.find_first_of("/?#", tail + 2), link.size());
  std::string text(link.substr(0, tail));
  for (std::size_t i = tail; i < link.size(); ++i) {
    if (link[i] == '%' && !starts_escape(link.substr(i)))
      text += "%25";
    else
      text += link[i];
  }
  return text;
}

}  // namespace

std::optional<std::string> launch_link(const std::vector<std::string>& args, const std::vector<std::string>& schemes) {
  if (args.size() != 2) return std::nullopt;
  // Parsed only to decide; escapes are left encoded, so that none has to decode to text.
  g_autoptr(GUri) uri = g_uri_parse(checkable(args[1]).c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (uri == nullptr || std::ranges::find(schemes, g_uri_get_scheme(uri)) == schemes.end()) return std::nullopt;
  return args[1];
}

}  // namespace weft::plugins::deep_link
