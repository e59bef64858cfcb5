/*
 * Percent-encodes code points against the URL encode sets, each a superset of the C0 control set
 * plus some ASCII characters; path extends query, userinfo extends path, and fragment and
 * special_query are defined at their cases.
 */
#include "net/percent_encoding.hpp"

#include "net/code_points.hpp"

namespace weft::http {

namespace {

// Everything outside printable ASCII, so every non-ASCII code point is encoded in every set.
bool in_c0_control_set(char32_t c) { return c < 0x20 || c > 0x7E; }

bool in_query_set(char32_t c) {
  return in_c0_control_set(c) || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
}

bool in_path_set(char32_t c) { return in_query_set(c) || c == '?' || c == '`' || c == '{' || c == '}'; }

bool in_userinfo_set(char32_t c) {
  return in_path_set(c) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || (c >= '[' && c <= '^') ||
         c == '|';
}

}  // namespace

bool in_encode_set(char32_t c, EncodeSet set) {
  switch (set) {
    case EncodeSet::c0_control:
      return in_c0_control_set(c);
    case EncodeSet::fragment:
      return in_c0_control_set(c) || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::query:
      return in_query_set(c);
    case EncodeSet::special_query:
      return in_query_set(c) || c == '\'';
    case EncodeSet::path:
      return in_path_set(c);
    case EncodeSet::userinfo:
      return in_userinfo_set(c);
  }
  // Reached only for a value that is none of the enumerators; it then counts as in the set.
  return true;
}

void append_percent_encoded(std::string& out, char32_t c, EncodeSet set) {
  // Only code points 0x20 to 0x7E can be outside every set, so the cast to char keeps them intact.
  if (!in_encode_set(c, set)) {
    out.push_back(static_cast<char>(c));
    return;
  }
  // An encoded code point is written as its UTF-8 bytes, each as %XX in upper case: U+00E9 gives
  // "%C3%A9".
  std::string bytes;
  append_utf8(bytes, c);
  for (unsigned char byte : bytes) {
    out.push_back('%');
    out.push_back(hex_digit(byte >> 4, HexCase::upper));
    out.push_back(hex_digit(byte, HexCase::upper));
  }
}

std::string percent_encode(std::u32string_view input, EncodeSet set) {
  std::string out;
  out.reserve(input.size());
  for (char32_t c : input) append_percent_encoded(out, c, set);
  return out;
}

}  // namespace weft::http
