#pragma once
// The percent-encode sets of the WHATWG URL standard and percent-decoding.
#include <string>
#include <string_view>

#include "weft/utf8.hpp"

namespace weft::http {

// Each set contains the one before it in this list, except special_query, which extends query only.
enum class EncodeSet {
  c0_control,     // C0 controls and everything above U+007E
  fragment,       // + space " < > `
  query,          // c0_control + space " # < >
  special_query,  // query + '
  path,           // query + ? ` { }
  userinfo,       // path + / : ; = @ [ \ ] ^ |
};

bool in_encode_set(char32_t c, EncodeSet set);

// Appends `c` UTF-8 encoded, each byte as %XX (upper-case hex) when `c` is in `set`, else `c` itself.
void append_percent_encoded(std::string& out, char32_t c, EncodeSet set);
std::string percent_encode(std::u32string_view input, EncodeSet set);

// Percent-decoding is weft::percent_decode.
using weft::percent_decode;

}  // namespace weft::http
