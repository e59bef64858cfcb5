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

std::optional<std::string> launch_link(const std::vector<std::string>& args,
                                       const std::vector<std::string>& schemes) {
  if (args.size() != 2) return std::nullopt;
  g_autoptr(GUri) uri = g_uri_parse(args[1].c_str(), G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr || std::ranges::find(schemes, g_uri_get_scheme(uri)) == schemes.end()) return std::nullopt;
  g_autofree char* written = g_uri_to_string(uri);
  return std::string(written);
}

}  // namespace weft::plugins::deep_link
