#pragma once
// URL patterns after the WHATWG URL Pattern standard, built from a constructor string such as
// "https://*.example.com/**". A pattern holds one regular expression per URL component; an address
// matches when it parses as a URL and all eight components match.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/pattern_regex.hpp"
#include "weft/result.hpp"

namespace weft::http {

enum class UrlComponent : std::size_t { protocol, username, password, hostname, port, pathname, search, hash };
inline constexpr std::size_t kUrlComponentCount = 8;

struct UrlPatternComponentResult {
  std::string input;
  // Group name -> matched text; nullopt for a group that took no part in the match.
  std::vector<std::pair<std::string, std::optional<std::string>>> groups;
};

// One result per component, indexed by UrlComponent.
using UrlPatternResult = std::array<UrlPatternComponentResult, kUrlComponentCount>;

class UrlPattern {
 public:
  // Parses a constructor string. Components the string leaves out match anything, except the port,
  // which defaults to the scheme's default port once a host is given. A string without a scheme is refused
  // (there is no base URL to resolve it against).
  static Result<UrlPattern> parse(std::string_view constructor_string);

  // True when `url` parses as an absolute URL and every component matches. Never throws.
  bool matches(std::string_view url) const;

  // The inputs and group values of each component, or nullopt when `url` does not match.
  std::optional<UrlPatternResult> exec(std::string_view url) const;

 private:
  UrlPattern() = default;

  struct Component {
    PatternRegex regex;
    std::vector<std::string> group_names;
  };
  std::array<Component, kUrlComponentCount> components_;
};

}  // namespace weft::http
