#pragma once
// Host parsing of the WHATWG URL standard: domains (lower-cased, international names through IDNA),
// IPv4 addresses in all their legacy forms, bracketed IPv6 addresses, and opaque hosts of other schemes.
#include <string>
#include <string_view>

#include "weft/result.hpp"

namespace weft::http {

// Parses `input` as the host of a URL and returns its serialisation ("[" IPv6 "]", dotted IPv4, or the
// domain / opaque host text). `special` is true for the schemes with domain hosts (http, https, ws, wss,
// ftp, file); other schemes get an opaque host.
Result<std::string> parse_host(std::u32string_view input, bool special);

}  // namespace weft::http
