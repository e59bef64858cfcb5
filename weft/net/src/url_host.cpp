/*
 * Parses the host part of a URL into its serialized ASCII form. Input in square brackets goes
 * through the IPv6 parser and comes back as compressed hexadecimal pieces in brackets. Any other
 * host of a non-special URL is checked for forbidden characters and percent-encoded as an opaque
 * host. A special URL's host is percent-decoded, converted label by label to ASCII (through
 * libidn2 where needed) and checked for forbidden characters; if its last label looks numeric, it
 * is re-parsed as an IPv4 address in dotted decimal. Every failure comes back as a Result error
 * carrying a message.
 */
#include "net/url_host.hpp"

#include <idn2.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "net/code_points.hpp"
#include "net/percent_encoding.hpp"

namespace weft::http {

namespace {

// Characters no host may hold, opaque or domain; the domain check below builds on this set.
bool is_forbidden_host_code_point(char32_t c) {
  switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

// Adds all C0 controls, '%' and DEL to the host set; it runs after percent-decoding and ASCII
// conversion, so any '%' still present at that point is rejected.
bool is_forbidden_domain_code_point(char32_t c) {
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// ---- IPv6 ----

using Ipv6 = std::array<std::uint16_t, 8>;

// Parses the text between the brackets into eight 16-bit pieces, or nullopt on any syntax error.
// compress records the piece index where "::" stood, and the pieces written after it are moved to
// the end once input runs out.
std::optional<Ipv6> parse_ipv6(std::u32string_view input) {
  Ipv6 address{};
  int piece_index = 0;
  std::optional<int> compress;
  std::size_t pointer = 0;
  // Past the end this returns char32_t(-1), used as the kEof sentinel, so lookahead such as
  // at(pointer + 1) never reads outside input.
  const auto at = [&](std::size_t i) -> char32_t { return i < input.size() ? input[i] : char32_t(-1); };
  constexpr char32_t kEof = char32_t(-1);

  // A leading colon must be doubled; for "::1" both colons are skipped and compress becomes 1, so
  // "1" lands in piece 1 and is later moved to piece 7.
  if (at(pointer) == ':') {
    if (at(pointer + 1) != ':') return std::nullopt;
    pointer += 2;
    ++piece_index;
    compress = piece_index;
  }
  while (at(pointer) != kEof) {
    if (piece_index == 8) return std::nullopt;
    // A colon at the start of a piece means "::", since the previous piece already consumed its
    // own colon; only one "::" is allowed.
    if (at(pointer) == ':') {
      if (compress) return std::nullopt;
      ++pointer;
      ++piece_index;
      compress = piece_index;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    // At most four hex digits are read; a fifth stays at pointer and then fails the colon-or-end
    // check below.
    while (length < 4 && is_ascii_hex_digit(at(pointer))) {
      value = value * 16 + static_cast<unsigned>(hex_value(at(pointer)));
      ++pointer;
      ++length;
    }
    // A '.' after the digits means they began a dotted IPv4 tail, so pointer backs up over them to
    // reread them as decimal.
    if (at(pointer) == '.') {
      if (length == 0) return std::nullopt;
      pointer -= length;
      // The IPv4 tail fills two pieces, so it can start no later than piece 6.
      if (piece_index > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(pointer) != kEof) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (at(pointer) == '.' && numbers_seen < 4) {
            ++pointer;
          } else {
            return std::nullopt;
          }
        }
        if (!is_ascii_digit(at(pointer))) return std::nullopt;
        while (is_ascii_digit(at(pointer))) {
          const unsigned number = at(pointer) - '0';
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return std::nullopt;
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return std::nullopt;
          ++pointer;
        }
        address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    // A colon ends this piece, but a single trailing colon at the end of input is an error.
    if (at(pointer) == ':') {
      ++pointer;
      if (at(pointer) == kEof) return std::nullopt;
    } else if (at(pointer) != kEof) {
      return std::nullopt;
    }
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  // Moves the pieces written after "::" to the end. For "1::2", compress is 2 and piece_index ends
  // at 3, so swaps is 1 and piece 2 (the 2) trades places with piece 7, giving 1:0:0:0:0:0:0:2.
  if (compress) {
    int swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv6(const Ipv6& address) {
  // The first longest run of two or more zero pieces is written as "::".
  std::optional<int> compress;
  // Starting at 1 means a lone zero piece is never compressed, and because the test is strict, a
  // later run of equal length does not replace an earlier one.
  int best_length = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int end = i;
    while (end < 8 && address[end] == 0) ++end;
    if (end - i > best_length) {
      best_length = end - i;
      compress = i;
    }
    i = end;
  }
  std::string out = "[";
  bool ignore_zero = false;
  // At the compressed index the output gets "::" at the start, or ":" after the colon the previous
  // piece already wrote; ignore_zero then skips the rest of the zero run. Pieces 1,0,0,0,0,0,0,2
  // give "[1::2]".
  for (int i = 0; i < 8; ++i) {
    if (ignore_zero && address[i] == 0) continue;
    ignore_zero = false;
    if (compress == i) {
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    std::string hex;
    unsigned value = address[i];
    // A do-while loop so that a zero piece still prints one digit; no leading zeros are written.
    do {
      hex.insert(hex.begin(), hex_digit(value));
      value >>= 4;
    } while (value != 0);
    out += hex;
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

// ---- IPv4 ----

// Parses one dotted part: decimal, 0x-prefixed hex, or 0-prefixed octal. Values past 2^32 saturate, which
// every caller rejects anyway.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  unsigned radix = 10;
  // "0x" with nothing after it leaves an empty string and yields 0.
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : input) {
    const int digit = hex_value(static_cast<unsigned char>(c));
    if (digit < 0 || static_cast<unsigned>(digit) >= radix) return std::nullopt;
    value = value * radix + digit;
    if (value > (std::uint64_t{1} << 33)) value = std::uint64_t{1} << 33;
  }
  return value;
}

// Always returns at least one part and keeps empty ones: "a..b." gives "a", "", "b", "".
std::vector<std::string_view> split_on_dots(std::string_view input) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = input.find('.', start);
    parts.push_back(input.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

// A single trailing dot is ignored, so "1.2.3.4." still counts. The last label counts if it is all
// decimal digits or parses as a number in any radix; "com" fails because 'c' is not a decimal
// digit.
bool ends_in_a_number(std::string_view input) {
  auto parts = split_on_dots(input);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  // The all-digits test comes first, so "09" counts as a number even though the octal parse
  // rejects it, and parse_ipv4 then fails the host.
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return parse_ipv4_number(last).has_value();
}

Result<std::string> parse_ipv4(std::string_view input) {
  auto parts = split_on_dots(input);
  // Only one trailing empty part is dropped; an empty part anywhere else fails parse_ipv4_number.
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return fail("IPv4 address has more than four parts");
  std::vector<std::uint64_t> numbers;
  for (std::string_view part : parts) {
    const auto number = parse_ipv4_number(part);
    if (!number) return fail("IPv4 address part is not a number");
    numbers.push_back(*number);
  }
  // Every part except the last must fit one byte.
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return fail("IPv4 address part is out of range");
  }
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return fail("IPv4 address is out of range");
  std::uint64_t ipv4 = numbers.back();
  // Earlier parts take the high bytes in order: part 0 is shifted by 24, part 1 by 16, part 2 by
  // 8.
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) ipv4 += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((ipv4 >> shift) & 0xFF);
    if (shift != 0) out += '.';
  }
  return out;
}

// ---- domains ----

bool is_label_separator(char32_t c) { return c == '.' || c == 0x3002 || c == 0xFF0E || c == 0xFF61; }

// Case-insensitive test for the "xn--" prefix on a label.
bool starts_with_ace_prefix(std::u32string_view label) {
  return label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' && label[2] == '-' &&
         label[3] == '-';
}

// Domain to ASCII with UTS #46 processing, non-transitional. A label that is plain ASCII and no
// "xn--" label only needs lower-casing; every other label goes through libidn2, which maps, normalises,
// checks and Punycode-encodes it.
Result<std::string> domain_to_ascii(std::u32string_view domain) {
  // Labels may be split on any of the four separators, but the output always joins them with '.';
  // a trailing separator leaves an empty last label and so a trailing '.'.
  std::string out;
  std::size_t start = 0;
  while (true) {
    std::size_t end = start;
    while (end < domain.size() && !is_label_separator(domain[end])) ++end;
    const std::u32string_view label = domain.substr(start, end - start);
    bool ascii = true;
    for (char32_t c : label) ascii = ascii && c < 0x80;
    if (ascii && !starts_with_ace_prefix(label)) {
      for (char32_t c : label) out.push_back(static_cast<char>(ascii_lower(c)));
    } else {
      char* converted = nullptr;
      // The label is re-encoded as UTF-8 for libidn2, which allocates the result; it is copied
      // into out and then released with idn2_free.
      const int rc = idn2_to_ascii_8z(encode_utf8(label).c_str(), &converted, IDN2_NONTRANSITIONAL);
      if (rc != IDN2_OK) return fail(std::string("international domain name is not valid: ") + idn2_strerror(rc));
      out += converted;
      idn2_free(converted);
    }
    if (end == domain.size()) break;
    out.push_back('.');
    start = end + 1;
  }
  if (out.empty()) return fail("host is empty");
  // The check runs on the final ASCII text, so it also catches characters produced by
  // percent-decoding or by conversion.
  for (char c : out) {
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) return fail("host has a forbidden character");
  }
  return out;
}

// Only the host set is checked here, so '%' passes, unlike in domains; the text is then
// percent-encoded with the C0 control set.
Result<std::string> parse_opaque_host(std::u32string_view input) {
  for (char32_t c : input) {
    if (is_forbidden_host_code_point(c)) return fail("host has a forbidden character");
  }
  return percent_encode(input, EncodeSet::c0_control);
}

}  // namespace

Result<std::string> parse_host(std::u32string_view input, bool special) {
  if (!input.empty() && input.front() == '[') {
    // "[]" passes this test but then fails in parse_ipv6, which needs eight pieces or a "::".
    if (input.back() != ']' || input.size() < 2) return fail("IPv6 address is not closed");
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return fail("IPv6 address is not valid");
    return serialize_ipv6(*address);
  }
  // A non-special host that is not bracketed is opaque, even when it is empty.
  if (!special) return parse_opaque_host(input);
  if (input.empty()) return fail("host is empty");
  // Decoding happens before IDNA, so a host such as "%41" reaches domain_to_ascii as "A" and is
  // lower-cased.
  const std::u32string domain = decode_utf8(percent_decode(encode_utf8(input)));
  auto ascii_domain = domain_to_ascii(domain);
  if (!ascii_domain) return ascii_domain;
  // When the last label looks numeric, the host must be a valid IPv4 address; if parse_ipv4 fails,
  // its error is returned rather than the domain.
  if (ends_in_a_number(*ascii_domain)) return parse_ipv4(*ascii_domain);
  return ascii_domain;
}

}  // namespace weft::http
