#pragma once
// Checks and normalises what a caller asks the HTTP client to send, before anything is queued.
#include <glib.h>

#include <string>
#include <string_view>

#include "net/http_types.hpp"
#include "weft/glib_ptr.hpp"
#include "weft/result.hpp"

namespace weft::http {

// The request as it will be sent: the method upper-cased when it is one of the standard ones, the
// address in serialised form and admitted by the request's address check, header names and values
// valid, and the headers that the client sets itself (Host, Content-Length, Transfer-Encoding)
// removed. Fails with a text naming what is wrong.
Result<Request> checked_request(Request request);

// An absolute http or https address in the one form that every URL parser reads alike: visible
// ASCII only, no backslash, no user name or password, a host name of letters, digits, dots and
// hyphens or an IP address. Returns it serialised, the host in lower case; fails with a text
// naming the address.
Result<std::string> checked_address(std::string_view url);

// Percent-encodes the bytes of a Location header that may not stand in an address as they are
// (controls, space, non-ASCII), as browsers do before resolving it.
std::string escape_location(std::string_view location);

// Parses an address the way libsoup reads it; null when it does not parse.
GUriPtr parse_http_uri(const std::string& url, GError** error = nullptr);
// Resolves a reference (a Location header) against an address the way libsoup reads it.
GUriPtr resolve_http_uri(GUri* base, const std::string& reference);

// Same scheme, host and port (default ports filled in).
bool same_origin(GUri* a, GUri* b);

}  // namespace weft::http
