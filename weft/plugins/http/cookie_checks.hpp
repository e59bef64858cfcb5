#pragma once
// Which cookies the jar keeps: those a browser would take from a Set-Cookie header and that can be
// written back to the jar's file and into a Cookie header as they are. A cookie read from the file
// passes the same checks as one received, so that an edited file cannot add request headers.
#include <cstddef>
#include <string_view>

namespace weft::http {

// A browser's limits: name and value together, and the Domain and Path attributes.
inline constexpr std::size_t kMaxCookieNameValueBytes = 4096;
inline constexpr std::size_t kMaxCookieDomainBytes = 255;
inline constexpr std::size_t kMaxCookiePathBytes = 1024;

// True when the name and value hold no control character (tab aside) and no ";", the name no "=",
// not both are empty, together they fit the limit and both are UTF-8; the domain is a host name or
// IP address (a leading "." for a domain cookie) within its limit; the path starts with "/", holds no
// control character and no ";" and fits its limit.
bool is_storable_cookie(std::string_view name, std::string_view value, std::string_view domain, std::string_view path);

}  // namespace weft::http
