/*
 * Implements the URL Standard's basic parser for absolute addresses without a base URL, and
 * derives the canonical component forms used by patterns from it. Parser walks an array of code
 * points with a pointer and a state, calling one method per state for each code point, with the
 * end of input delivered as kEof. A state can step the pointer back so the next state sees the
 * same code point again. Component text gathers in buffer_ and is flushed into the Url record at a
 * delimiter. The canonical_* functions run the same Parser in setter mode on a fixed https record,
 * starting in that component's state.
 */
#include "net/url.hpp"

#include <array>

#include "net/code_points.hpp"
#include "net/percent_encoding.hpp"
#include "net/url_host.hpp"

namespace weft::http {

namespace {

constexpr char32_t kEof = char32_t(-1);

enum class State {
  scheme_start,
  scheme,
  special_authority_slashes,
  special_authority_ignore_slashes,
  path_or_authority,
  authority,
  host,
  port,
  file,
  file_slash,
  file_host,
  path_start,
  path,
  opaque_path,
  query,
  fragment,
};

bool is_c0_control_or_space(char32_t c) { return c <= 0x20; }
bool is_tab_or_newline(char32_t c) { return c == '\t' || c == '\n' || c == '\r'; }

// ASCII-only case folding, enough for the %2e spellings of dot segments.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(static_cast<unsigned char>(a[i])) != ascii_lower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Dot segments may be percent-encoded in either case: "%2E" counts as "." and ".%2e" as "..".
bool is_single_dot_segment(std::string_view s) { return s == "." || equals_ignoring_ascii_case(s, "%2e"); }

bool is_double_dot_segment(std::string_view s) {
  return s == ".." || equals_ignoring_ascii_case(s, ".%2e") || equals_ignoring_ascii_case(s, "%2e.") ||
         equals_ignoring_ascii_case(s, "%2e%2e");
}

// Exactly two characters: an ASCII letter, then ':' or '|', such as "C:" or "c|".
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) { return is_windows_drive_letter(s) && s[1] == ':'; }

// The basic URL parser's state machine. `override_given` marks the setter mode of the standard (a state
// override): it starts in one component state and stops at the end of that component.
class Parser {
 public:
  Parser(Url& url, std::u32string input, State start, bool override_given)
      : url_(url), input_(std::move(input)), state_(start), override_given_(override_given) {}

  // The loop stops once the pointer has reached the end, so kEof is seen once; a state that steps
  // back at kEof moves the pointer to size - 1, and the increment brings kEof to the next state
  // too.
  Result<void> run() {
    while (true) {
      // pointer_ is signed because a state may step it back to -1 before the increment.
      const char32_t c = pointer_ < static_cast<std::ptrdiff_t>(input_.size()) ? input_[pointer_] : kEof;
      auto step = run_state(c);
      if (!step) return step;
      if (pointer_ >= static_cast<std::ptrdiff_t>(input_.size())) return {};
      ++pointer_;
    }
  }

 private:
  bool remaining_starts_with(char32_t c) const {
    const auto next = static_cast<std::size_t>(pointer_ + 1);
    return next < input_.size() && input_[next] == c;
  }

  Result<void> run_state(char32_t c) {
    switch (state_) {
      case State::scheme_start:
        return scheme_start(c);
      case State::scheme:
        return scheme(c);
      case State::special_authority_slashes:
        return special_authority_slashes(c);
      case State::special_authority_ignore_slashes:
        return special_authority_ignore_slashes(c);
      case State::path_or_authority:
        return path_or_authority(c);
      case State::authority:
        return authority(c);
      case State::host:
        return host(c);
      case State::port:
        return port(c);
      case State::file:
        return file(c);
      case State::file_slash:
        return file_slash(c);
      case State::file_host:
        return file_host(c);
      case State::path_start:
        return path_start(c);
      case State::path:
        return path(c);
      case State::opaque_path:
        return opaque_path(c);
      case State::query:
        return query(c);
      case State::fragment:
        return fragment(c);
    }
    return {};
  }

  Result<void> scheme_start(char32_t c) {
    if (!is_ascii_alpha(c)) return fail("address has no scheme");
    // Schemes are stored lower-case, so "HTTP:" yields "http".
    buffer_.push_back(ascii_lower(c));
    state_ = State::scheme;
    return {};
  }

  Result<void> scheme(char32_t c) {
    if (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.') {
      buffer_.push_back(ascii_lower(c));
      return {};
    }
    // Without a base URL, a scheme that does not end in ":" makes the input a relative reference.
    if (c != ':') return fail("address has no scheme");
    url_.scheme = encode_utf8(buffer_);
    buffer_.clear();
    if (url_.scheme == "file") {
      state_ = State::file;
    } else if (url_.special()) {
      state_ = State::special_authority_slashes;
    } else if (remaining_starts_with('/')) {
      state_ = State::path_or_authority;
      ++pointer_;
    } else {
      url_.opaque_path = true;
      url_.path.assign(1, std::string());
      state_ = State::opaque_path;
    }
    return {};
  }

  // Expects "//" after a special scheme; otherwise the pointer steps back and the ignore-slashes
  // state skips whatever slashes and backslashes follow, so "http:example.com" and
  // "http:\\example.com" both reach the authority.
  Result<void> special_authority_slashes(char32_t c) {
    state_ = State::special_authority_ignore_slashes;
    if (c == '/' && remaining_starts_with('/')) {
      ++pointer_;
    } else {
      --pointer_;
    }
    return {};
  }

  Result<void> special_authority_ignore_slashes(char32_t c) {
    if (c != '/' && c != '\\') {
      state_ = State::authority;
      --pointer_;
    }
    return {};
  }

  Result<void> path_or_authority(char32_t c) {
    if (c == '/') {
      state_ = State::authority;
    } else {
      state_ = State::path;
      --pointer_;
    }
    return {};
  }

  // Each '@' flushes the buffer as user info, split at the first ':' into username and password; a
  // later '@' is kept as "%40". For "u:pa@ss@h" the first '@' gives username "u" and password
  // "pa", the second adds "%40ss" to the password, and "h" becomes the host.
  Result<void> authority(char32_t c) {
    if (c == '@') {
      if (at_sign_seen_) buffer_.insert(0, U"%40");
      at_sign_seen_ = true;
      for (char32_t code_point : buffer_) {
        if (code_point == ':' && !password_token_seen_) {
          password_token_seen_ = true;
          continue;
        }
        append_percent_encoded(password_token_seen_ ? url_.password : url_.username, code_point, EncodeSet::userinfo);
      }
      buffer_.clear();
      return {};
    }
    if (c == kEof || c == '/' || c == '?' || c == '#' || (url_.special() && c == '\\')) {
      if (at_sign_seen_ && buffer_.empty()) return fail("address has user info but no host");
      // Rewinds to where the host text starts: with buffer "host" and c at index p, the pointer
      // becomes p - 5 and the loop's increment lands on p - 4.
      pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
      buffer_.clear();
      state_ = State::host;
      return {};
    }
    buffer_.push_back(c);
    return {};
  }

  Result<void> host(char32_t c) {
    // A ':' inside brackets belongs to an IPv6 address, not to a port.
    if (c == ':' && !inside_brackets_) {
      if (buffer_.empty()) return fail("address has a port but no host");
      auto parsed = parse_host(buffer_, url_.special());
      if (!parsed) return std::unexpected(parsed.error());
      url_.host = std::move(*parsed);
      buffer_.clear();
      state_ = State::port;
      return {};
    }
    if (c == kEof || c == '/' || c == '?' || c == '#' || (url_.special() && c == '\\')) {
      --pointer_;
      // Only special schemes require a host; non-special ones pass an empty buffer to parse_host.
      if (url_.special() && buffer_.empty()) return fail("address has no host");
      auto parsed = parse_host(buffer_, url_.special());
      if (!parsed) return std::unexpected(parsed.error());
      url_.host = std::move(*parsed);
      buffer_.clear();
      state_ = State::path_start;
      return {};
    }
    if (c == '[') inside_brackets_ = true;
    if (c == ']') inside_brackets_ = false;
    buffer_.push_back(c);
    return {};
  }

  Result<void> port(char32_t c) {
    if (is_ascii_digit(c)) {
      buffer_.push_back(c);
      return {};
    }
    if (c == kEof || c == '/' || c == '?' || c == '#' || (url_.special() && c == '\\')) {
      if (!buffer_.empty()) {
        unsigned long value = 0;
        for (char32_t digit : buffer_) {
          value = value * 10 + (digit - '0');
          if (value > 65535) return fail("port is out of range");
        }
        const std::string text = std::to_string(value);
        url_.port = text == default_port(url_.scheme) ? std::nullopt
                                                      : std::optional<std::uint16_t>(static_cast<std::uint16_t>(value));
        buffer_.clear();
      }
      state_ = State::path_start;
      --pointer_;
      return {};
    }
    // Any other character, a letter for instance, makes the port invalid.
    return fail("port is not a number");
  }

  // Sets an empty host that a later file host may replace; a slash or backslash leads to
  // file_slash, anything else straight into the path.
  Result<void> file(char32_t c) {
    url_.scheme = "file";
    url_.host = std::string();
    if (c == '/' || c == '\\') {
      state_ = State::file_slash;
    } else {
      state_ = State::path;
      --pointer_;
    }
    return {};
  }

  Result<void> file_slash(char32_t c) {
    if (c == '/' || c == '\\') {
      state_ = State::file_host;
    } else {
      state_ = State::path;
      --pointer_;
    }
    return {};
  }

  Result<void> file_host(char32_t c) {
    if (c != kEof && c != '/' && c != '\\' && c != '?' && c != '#') {
      buffer_.push_back(c);
      return {};
    }
    --pointer_;
    const std::string text = encode_utf8(buffer_);
    if (is_windows_drive_letter(text)) {
      // A drive letter where the host would be ("file://C:/x") belongs to the path; the buffer carries
      // over into the path state.
      state_ = State::path;
      return {};
    }
    if (buffer_.empty()) {
      url_.host = std::string();
    } else {
      auto parsed = parse_host(buffer_, true);
      if (!parsed) return std::unexpected(parsed.error());
      url_.host = *parsed == "localhost" ? std::string() : std::move(*parsed);
      buffer_.clear();
    }
    state_ = State::path_start;
    return {};
  }

  // Special schemes always enter the path, consuming a leading slash or backslash. In setter mode
  // '?' and '#' stay in the path, and an empty input on a record without a host gets one empty
  // segment.
  Result<void> path_start(char32_t c) {
    if (url_.special()) {
      state_ = State::path;
      if (c != '/' && c != '\\') --pointer_;
    } else if (!override_given_ && c == '?') {
      url_.query = std::string();
      state_ = State::query;
    } else if (!override_given_ && c == '#') {
      url_.fragment = std::string();
      state_ = State::fragment;
    } else if (c != kEof) {
      state_ = State::path;
      if (c != '/') --pointer_;
    } else if (override_given_ && !url_.host) {
      url_.path.emplace_back();
    }
    return {};
  }

  void shorten_path() {
    if (url_.scheme == "file" && url_.path.size() == 1 && is_normalized_windows_drive_letter(url_.path[0])) return;
    if (!url_.path.empty()) url_.path.pop_back();
  }

  Result<void> path(char32_t c) {
    // A segment ends at a slash, at the end, or outside setter mode at '?' or '#'. "." and ".."
    // add an empty segment when no slash follows, so "/a/.." gives "/" and "/a/." gives "/a/".
    const bool slash = c == '/' || (url_.special() && c == '\\');
    if (c == kEof || slash || (!override_given_ && (c == '?' || c == '#'))) {
      // The buffer holds the segment percent-encoded (C), so "." may also appear as "%2e".
      const std::string segment = encode_utf8(buffer_);
      if (is_double_dot_segment(segment)) {
        shorten_path();
        if (!slash) url_.path.emplace_back();
      } else if (is_single_dot_segment(segment)) {
        if (!slash) url_.path.emplace_back();
      } else {
        std::string kept = segment;
        // A drive letter as the first segment of a file path is normalized: "C|" becomes "C:".
        if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(kept)) kept[1] = ':';
        url_.path.push_back(std::move(kept));
      }
      buffer_.clear();
      if (c == '?') {
        url_.query = std::string();
        state_ = State::query;
      } else if (c == '#') {
        url_.fragment = std::string();
        state_ = State::fragment;
      }
      return {};
    }
    // Each code point is percent-encoded before buffering, so the buffer holds only ASCII and
    // encode_utf8 gives back the same bytes.
    std::string encoded;
    append_percent_encoded(encoded, c, EncodeSet::path);
    for (char byte : encoded) buffer_.push_back(static_cast<unsigned char>(byte));
    return {};
  }

  Result<void> opaque_path(char32_t c) {
    if (c == '?') {
      url_.query = std::string();
      state_ = State::query;
    } else if (c == '#') {
      url_.fragment = std::string();
      state_ = State::fragment;
    } else if (c != kEof) {
      // Only C0 controls, DEL and non-ASCII are encoded in an opaque path; spaces stay as they
      // are.
      append_percent_encoded(url_.path[0], c, EncodeSet::c0_control);
    }
    return {};
  }

  // Precondition: url_.query holds a value before this state is entered. The query is buffered and
  // encoded in one piece at '#' or the end; special schemes also encode '\'', so "a'b" gives
  // "a%27b" for https.
  Result<void> query(char32_t c) {
    if ((!override_given_ && c == '#') || c == kEof) {
      const EncodeSet set = url_.special() ? EncodeSet::special_query : EncodeSet::query;
      *url_.query += percent_encode(buffer_, set);
      buffer_.clear();
      if (c == '#') {
        url_.fragment = std::string();
        state_ = State::fragment;
      }
    } else {
      buffer_.push_back(c);
    }
    return {};
  }

  Result<void> fragment(char32_t c) {
    // Precondition: url_.fragment holds a value; each code point is encoded as it arrives.
    if (c != kEof) append_percent_encoded(*url_.fragment, c, EncodeSet::fragment);
    return {};
  }

  // The parser writes into a record owned by the caller, which must outlive the parser.
  Url& url_;
  std::u32string input_;
  State state_;
  bool override_given_;
  std::ptrdiff_t pointer_ = 0;
  std::u32string buffer_;
  // These flags persist across '@' signs, so the password split happens only at the first ':' of
  // all user info.
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
};

std::u32string without_tabs_and_newlines(std::u32string input) {
  std::erase_if(input, is_tab_or_newline);
  return input;
}

// The record the canonical forms are computed on: "https://example.com" with an empty path.
Url https_record() {
  Url url;
  url.scheme = "https";
  url.host = "example.com";
  return url;
}

// Runs the parser in setter mode from `state` over `text` on `url`; these states never fail.
void reparse_component(Url& url, std::string_view text, State state) {
  Parser parser(url, without_tabs_and_newlines(decode_utf8(text)), state, true);
  (void)parser.run();
}

}  // namespace

bool Url::special() const { return is_special_scheme(scheme); }

// A non-opaque path gets a '/' before each segment, so {"a",""} gives "/a/" and an empty path
// gives ""; an opaque path returns its single string.
std::string Url::pathname() const {
  if (opaque_path) return path.empty() ? std::string() : path[0];
  std::string out;
  for (const std::string& segment : path) {
    out += '/';
    out += segment;
  }
  return out;
}

bool is_special_scheme(std::string_view scheme) {
  static constexpr std::array<std::string_view, 6> kSpecial = {"ftp", "file", "http", "https", "ws", "wss"};
  for (std::string_view s : kSpecial) {
    if (s == scheme) return true;
  }
  return false;
}

// Schemes without a default get an empty view; the port state compares it with a printed number,
// which is never empty, so their ports are always kept.
std::string_view default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return "80";
  if (scheme == "https" || scheme == "wss") return "443";
  if (scheme == "ftp") return "21";
  return {};
}

// Leading and trailing C0 controls and spaces are trimmed and tabs and newlines are removed
// anywhere before parsing starts at the scheme.
Result<Url> parse_url(std::string_view input) {
  std::u32string code_points = decode_utf8(input);
  std::size_t begin = 0;
  std::size_t end = code_points.size();
  while (begin < end && is_c0_control_or_space(code_points[begin])) ++begin;
  while (end > begin && is_c0_control_or_space(code_points[end - 1])) --end;
  Url url;
  Parser parser(url, without_tabs_and_newlines(code_points.substr(begin, end - begin)), State::scheme_start, false);
  auto parsed = parser.run();
  if (!parsed) return std::unexpected(parsed.error());
  return url;
}

std::string canonical_username(std::string_view text) { return percent_encode(decode_utf8(text), EncodeSet::userinfo); }

std::string canonical_password(std::string_view text) { return percent_encode(decode_utf8(text), EncodeSet::userinfo); }

// Empty text stays empty instead of failing; hosts are parsed as for a special scheme.
Result<std::string> canonical_hostname(std::string_view text) {
  if (text.empty()) return std::string();
  // Characters that would end or split the host in an address are refused rather than cut at.
  if (text.find_first_of(std::string_view("\t\n\r #%/:<>?@[\\]^|")) != std::string_view::npos) {
    return fail("hostname pattern has a character that cannot be part of a host");
  }
  return parse_host(decode_utf8(text), true);
}

std::string canonical_pathname(std::string_view text) {
  if (text.empty()) return std::string();
  // A piece that does not start with "/" gets a "/-" in front, so that the parser neither adds a leading
  // slash of its own nor takes a leading "." for a dot segment; the two are cut off again afterwards.
  const bool leading_slash = text.front() == '/';
  // "a b" is parsed as "/-a b", giving "/-a%20b", and the first two characters are cut to return
  // "a%20b".
  Url url = https_record();
  reparse_component(url, leading_slash ? std::string(text) : "/-" + std::string(text), State::path_start);
  std::string result = url.pathname();
  return leading_slash ? result : result.substr(2);
}

// Text without a leading "/" becomes an opaque path, so "text/plain" yields "text/plain"; parse
// errors are passed on.
Result<std::string> canonical_opaque_pathname(std::string_view text) {
  if (text.empty()) return std::string();
  // The path of "data:" followed by the text. A text that starts with "/" makes that a hierarchical path,
  // with "." and ".." resolved as in addresses of non-special schemes that have a host.
  auto url = parse_url("data:" + std::string(text));
  if (!url) return std::unexpected(url.error());
  return url->pathname();
}

// The query state runs in setter mode on an https record, so '#' is encoded rather than ending the
// query and '\'' is encoded as for special schemes: "a#b" gives "a%23b".
std::string canonical_search(std::string_view text) {
  if (text.empty()) return std::string();
  Url url = https_record();
  url.query = std::string();
  reparse_component(url, text, State::query);
  return *url.query;
}

// "a b" gives "a%20b"; the fragment set leaves '#' unencoded.
std::string canonical_hash(std::string_view text) {
  if (text.empty()) return std::string();
  Url url = https_record();
  url.fragment = std::string();
  reparse_component(url, text, State::fragment);
  return *url.fragment;
}

}  // namespace weft::http
