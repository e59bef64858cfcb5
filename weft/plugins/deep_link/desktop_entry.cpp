#include "deep_link/desktop_entry.hpp"

#include <algorithm>

namespace weft::plugins::deep_link {

std::string exec_argument(std::string_view path) {
  constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  constexpr std::string_view kEscapedInQuotes = "\"`$\\";
  const bool quote = path.find_first_of(kReserved) != std::string_view::npos;
  std::string argument = quote ? "\"" : "";
  for (char c : path) {
    if (quote && kEscapedInQuotes.find(c) != std::string_view::npos) argument += '\\';
    if (c == '%') argument += '%';
    argument += c;
  }
  return quote ? argument + '"' : argument;
}

std::string scheme_mime_type(std::string_view scheme) { return "x-scheme-handler/" + std::string(scheme); }

std::vector<std::string> with_scheme(std::vector<std::string> types, std::string_view scheme) {
  std::string type = scheme_mime_type(scheme);
  if (std::ranges::find(types, type) == types.end()) types.push_back(std::move(type));
  return types;
}

std::vector<std::string> without_scheme(std::vector<std::string> types, std::string_view scheme) {
  std::erase(types, scheme_mime_type(scheme));
  return types;
}

}  // namespace weft::plugins::deep_link
