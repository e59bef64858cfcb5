#pragma once
// URL parsing after the WHATWG URL standard, as far as this program needs it: absolute URLs (no base URL),
// special and non-special schemes, user info, domain / IPv4 / IPv6 / opaque hosts, default-port removal,
// path normalisation of "." and "..", query and fragment with their percent-encode sets.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "weft/result.hpp"

namespace weft::http {

struct Url {
  std::string scheme;
  std::string username;
  std::string password;
  std::optional<std::string> host;    // serialised; null for URLs without an authority
  std::optional<std::uint16_t> port;  // null when absent or equal to the scheme's default port
  std::vector<std::string> path;      // segments; exactly one item when the path is opaque
  bool opaque_path = false;
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  bool special() const;
  // The path as the URL's pathname: the opaque path as it stands, or "/" before each segment.
  std::string pathname() const;
};

bool is_special_scheme(std::string_view scheme);
// "80" for http and ws, "443" for https and wss, "21" for ftp; empty for every other scheme.
std::string_view default_port(std::string_view scheme);

// Parses an absolute URL; anything the URL parser refuses (relative references included) is an error.
Result<Url> parse_url(std::string_view input);

// Canonical forms of one piece of a URL component, as the URL setters produce them on an https address.
// The URL pattern matcher applies them to the literal text of its patterns.
std::string canonical_username(std::string_view text);
std::string canonical_password(std::string_view text);
Result<std::string> canonical_hostname(std::string_view text);
// `text` is a piece of a path; a piece that does not start with "/" stays relative.
std::string canonical_pathname(std::string_view text);
Result<std::string> canonical_opaque_pathname(std::string_view text);
std::string canonical_search(std::string_view text);
std::string canonical_hash(std::string_view text);

}  // namespace weft::http
