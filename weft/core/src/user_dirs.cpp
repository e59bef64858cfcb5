#include "weft/user_dirs.hpp"

#include <optional>

#include "weft/path_ops.hpp"

namespace weft {

namespace {

constexpr std::string_view blanks = " \t\r";

std::string_view trim(std::string_view text) {
  std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// "XDG_DOWNLOAD_DIR" -> "DOWNLOAD"; nothing for any other variable.
std::optional<std::string_view> entry_name(std::string_view key) {
  constexpr std::string_view prefix = "XDG_", suffix = "_DIR";
  if (key.size() <= prefix.size() + suffix.size() || !key.starts_with(prefix) || !key.ends_with(suffix)) {
    return std::nullopt;
  }
  return key.substr(prefix.size(), key.size() - prefix.size() - suffix.size());
}

// The value as the shell would read it: inside double quotes a backslash escapes '"', '\', '$'
// and '`'; unquoted, the value ends at the first blank.
std::optional<std::string> unquote(std::string_view raw) {
  if (!raw.starts_with('"')) return std::string(raw.substr(0, raw.find_first_of(blanks)));
  std::string out;
  for (std::size_t i = 1; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '"') return out;
    if (c == '\\' && i + 1 < raw.size() && std::string_view("\"\\$`").contains(raw[i + 1])) {
      c = raw[++i];
    }
    out += c;
  }
  return std::nullopt;  // no closing quote
}

// Replaces a leading "$HOME" or "${HOME}" (followed by "/" or nothing) when the home folder is
// known; other values must be absolute already.
std::optional<std::string> expand_home(std::string_view value, std::string_view home) {
  for (std::string_view variable : {"$HOME", "${HOME}"}) {
    if (value.starts_with(variable)) {
      if (home.empty()) return std::nullopt;
      std::string_view rest = value.substr(variable.size());
      if (!rest.empty() && !rest.starts_with('/')) return std::nullopt;
      return std::string(home) + std::string(rest);
    }
  }
  if (!path::is_absolute(value)) return std::nullopt;
  return std::string(value);
}

}  // namespace

std::map<std::string, std::string, std::less<>> parse_user_dirs(std::string_view text, std::string_view home) {
  std::map<std::string, std::string, std::less<>> dirs;
  const std::string home_folder = path::normalize(home).value_or(std::string(home));
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);

    std::size_t equals = line.find('=');
    if (line.empty() || line.starts_with('#') || equals == std::string_view::npos) continue;
    std::optional<std::string_view> name = entry_name(trim(line.substr(0, equals)));
    if (!name) continue;
    std::optional<std::string> value = unquote(trim(line.substr(equals + 1)));
    if (!value || value->empty()) continue;
    std::optional<std::string> folder = expand_home(*value, home_folder);
    if (!folder) continue;

    std::string normal = *path::normalize(*folder);
    if (normal == home_folder) {
      if (auto found = dirs.find(*name); found != dirs.end()) dirs.erase(found);
    } else {
      dirs.insert_or_assign(std::string(*name), std::move(normal));
    }
  }
  return dirs;
}

}  // namespace weft
