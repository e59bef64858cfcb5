// The HTTP plug-in's address check: URL parsing, the pattern's constructor-string parser and matching.
// Input: a pattern, a newline, an address.
#include <cstdint>
#include <string_view>

#include "net/url.hpp"
#include "net/url_pattern.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto newline = input.find('\n');
  const std::string_view pattern = input.substr(0, newline);
  const std::string_view address = newline == std::string_view::npos ? input : input.substr(newline + 1);
  (void)weft::http::parse_url(address);
  if (auto compiled = weft::http::UrlPattern::parse(pattern)) {
    (void)compiled->matches(address);
    (void)compiled->exec(address);
  }
  return 0;
}
