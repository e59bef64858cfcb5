/*
 * Validates and normalizes an outgoing request: checked_request runs the method, address and
 * header checks in turn and replaces each field with its checked form. It then applies the body,
 * timeout and caller-supplied allow_address rules. Addresses are parsed with GLib's GUri using
 * libsoup's HTTP flags and rebuilt with a lower-case host and no user info. The remaining
 * functions use the same flags to parse, resolve references, escape Location values and compare
 * origins.
 */
#include "net/request_checks.hpp"

#include <libsoup/soup.h>

#include <algorithm>
#include <array>
#include <cstdio>

namespace weft::http {

namespace {

constexpr auto kHttpUriFlags = static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS);

// The token characters of HTTP: ASCII letters, digits and these symbols.
bool is_token_char(char c) {
  static constexpr std::string_view kSymbols = "!#$%&'*+-.^_`|~";
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         kSymbols.find(c) != std::string_view::npos;
}

bool is_token(std::string_view text) { return !text.empty() && std::ranges::all_of(text, is_token_char); }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && g_ascii_strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string ascii_upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = g_ascii_toupper(c);
  return upper;
}

// Standard methods are upper-cased, so "get" becomes "GET"; other tokens keep their spelling.
// CONNECT, TRACE and TRACK are refused in any case.
Result<std::string> checked_method(std::string_view method) {
  if (!is_token(method)) return fail("invalid HTTP method: \"" + std::string(method) + "\"");
  static constexpr std::array<std::string_view, 6> kStandard = {"DELETE", "GET", "HEAD", "OPTIONS", "POST", "PUT"};
  std::string upper = ascii_upper(method);
  // CONNECT opens a tunnel and TRACE echoes the request (credentials included): neither is a request
  // for a resource.
  if (upper == "CONNECT" || upper == "TRACE" || upper == "TRACK") return fail("HTTP method not allowed: " + upper);
  if (std::ranges::find(kStandard, upper) != kStandard.end()) return upper;
  return std::string(method);
}

// Headers that the client derives from the address and the body itself.
bool is_managed_header(std::string_view name) {
  return equals_ignoring_case(name, "host") || equals_ignoring_case(name, "content-length") ||
         equals_ignoring_case(name, "transfer-encoding");
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Refuses a name that is not a token, or a value containing CR, LF or NUL (the three-byte view is
// what lets NUL into the search). Host, Content-Length and Transfer-Encoding are dropped without
// error, spaces and tabs around values are trimmed, and header order is kept.
Result<Headers> checked_headers(Headers headers) {
  Headers kept;
  for (auto& [name, value] : headers) {
    if (!is_token(name)) return fail("invalid header name: \"" + name + "\"");
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
      return fail("invalid value of header " + name + ": line breaks and NUL are not allowed");
    if (is_managed_header(name)) continue;
    kept.emplace_back(std::move(name), std::string(trim_blanks(value)));
  }
  return kept;
}

bool is_host_name(std::string_view host) {
  return !host.empty() && std::ranges::all_of(host, [](char c) { return g_ascii_isalnum(c) || c == '.' || c == '-'; });
}

}  // namespace

Result<std::string> checked_address(std::string_view url) {
  auto refuse = [&](std::string_view why) {
    return fail("invalid address (" + std::string(why) + "): " + std::string(url));
  };
  if (!std::ranges::all_of(url, [](char c) { return c > 0x20 && c < 0x7f; }))
    return refuse("only visible ASCII characters are allowed");
  if (url.find('\\') != std::string_view::npos) return refuse("backslash");
  GError* raw_error = nullptr;
  GUriPtr uri = parse_http_uri(std::string(url), &raw_error);
  GErrorPtr error(raw_error);
  // On a failed parse GLib sets the error, so its message is available here.
  if (!uri) return refuse(error->message);
  std::string_view scheme = g_uri_get_scheme(uri.get());
  if (scheme != "http" && scheme != "https") return refuse("not an http or https address");
  if (g_uri_get_user(uri.get()) || g_uri_get_password(uri.get())) return refuse("user name or password in the address");
  const char* host = g_uri_get_host(uri.get());
  // The host must be ASCII letters, digits, dots and hyphens, or an IP address as GLib recognizes
  // it.
  if (!host || !(is_host_name(host) || g_hostname_is_ip_address(host))) return refuse("host");
  // Host names compare without regard to case; one spelling keeps cookies and checks consistent.
  GChars lower_host(g_ascii_strdown(host, -1));
  GUriPtr canonical(g_uri_build(kHttpUriFlags, g_uri_get_scheme(uri.get()), nullptr, lower_host.get(),
                                g_uri_get_port(uri.get()), g_uri_get_path(uri.get()), g_uri_get_query(uri.get()),
                                g_uri_get_fragment(uri.get())));
  return std::string(GChars(g_uri_to_string(canonical.get())).get());
}

// allow_address must be set; it runs last so it sees the canonical URL rather than the caller's
// spelling. The body check compares the method after it has been upper-cased.
Result<Request> checked_request(Request request) {
  if (!request.allow_address) return fail("the request has no address check");
  auto method = checked_method(request.method);
  if (!method) return std::unexpected(method.error());
  request.method = std::move(*method);
  auto url = checked_address(request.url);
  if (!url) return std::unexpected(url.error());
  request.url = std::move(*url);
  auto headers = checked_headers(std::move(request.headers));
  if (!headers) return std::unexpected(headers.error());
  request.headers = std::move(*headers);
  if (!request.body.empty() && (request.method == "GET" || request.method == "HEAD"))
    return fail("a " + request.method + " request cannot have a body");
  // An absent timeout passes; a present one must be above zero.
  if (request.connect_timeout && request.connect_timeout->count() <= 0)
    return fail("the connect timeout must be positive");
  if (!request.allow_address(request.url)) return fail("address not allowed: " + request.url);
  return request;
}

// Percent-encodes each byte outside visible ASCII: a space gives "%20", and the two bytes of "é"
// give "%C3%A9". Existing '%' characters are left as they are.
std::string escape_location(std::string_view location) {
  std::string escaped;
  for (unsigned char c : location) {
    if (c > 0x20 && c < 0x7f) {
      escaped += static_cast<char>(c);
    } else {
      char code[4];
      std::snprintf(code, sizeof code, "%%%02X", c);
      escaped += code;
    }
  }
  return escaped;
}

GUriPtr parse_http_uri(const std::string& url, GError** error) {
  return GUriPtr(g_uri_parse(url.c_str(), kHttpUriFlags, error));
}

// The error is discarded; a reference that cannot be resolved yields an empty pointer.
GUriPtr resolve_http_uri(GUri* base, const std::string& reference) {
  return GUriPtr(g_uri_parse_relative(base, reference.c_str(), kHttpUriFlags, nullptr));
}

bool same_origin(GUri* a, GUri* b) {
  auto port = [](GUri* uri) {
    int port = g_uri_get_port(uri);
    if (port != -1) return port;
    return std::string_view(g_uri_get_scheme(uri)) == "https" ? 443 : 80;
  };
  return g_ascii_strcasecmp(g_uri_get_scheme(a), g_uri_get_scheme(b)) == 0 &&
         g_ascii_strcasecmp(g_uri_get_host(a), g_uri_get_host(b)) == 0 && port(a) == port(b);
}

}  // namespace weft::http
