/*
 * Compiles a URL pattern constructor string into one regex per URL component and tests parsed URLs
 * against them. ConstructorStringParser tokenizes the string leniently and walks a state machine
 * over the tokens to cut it into per-component pattern strings, filling empty defaults for
 * components skipped between ones the string gives. UrlPattern::parse turns every component left
 * unset into "*", then parses each string with its encoding callback and compiles it in order from
 * protocol to hash, because the pathname's options depend on whether the compiled protocol matches
 * a special scheme. matches and exec parse a candidate URL and require every component regex to
 * match its part; exec also returns the captured groups by name.
 */
#include "net/url_pattern.hpp"

#include "net/code_points.hpp"
#include "net/url.hpp"
#include "net/url_pattern_syntax.hpp"

namespace weft::http {

namespace {

using pattern::Options;
using pattern::Token;
using pattern::TokenType;

using ComponentStrings = std::array<std::optional<std::string>, kUrlComponentCount>;

// Index of a component in every per-component array here; component_inputs and kNames must list
// components in this same index order.
std::size_t at(UrlComponent component) { return static_cast<std::size_t>(component); }

// ---- encoding callbacks: validate and canonicalise the literal text of each component ----

Result<std::string> encode_protocol(std::string_view text) {
  // Only scheme characters (letters, digits, '+', '-', '.') pass, and letters are lower-cased, so
  // "HTTP" becomes "http".
  std::string out;
  for (char c : text) {
    const bool allowed = is_ascii_alpha(static_cast<unsigned char>(c)) ||
                         is_ascii_digit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    if (!allowed) return fail("protocol pattern has a character that no scheme has");
    out += static_cast<char>(ascii_lower(static_cast<unsigned char>(c)));
  }
  return out;
}

Result<std::string> encode_username(std::string_view text) { return canonical_username(text); }
Result<std::string> encode_password(std::string_view text) { return canonical_password(text); }
Result<std::string> encode_hostname(std::string_view text) { return canonical_hostname(text); }

Result<std::string> encode_ipv6_hostname(std::string_view text) {
  // Allows only hex digits, brackets and colons, lower-cased, since an IPv6 hostname has nothing
  // else.
  std::string out;
  for (char c : text) {
    if (!is_ascii_hex_digit(static_cast<unsigned char>(c)) && c != '[' && c != ']' && c != ':') {
      return fail("IPv6 hostname pattern has a character that is not part of an IPv6 address");
    }
    out += static_cast<char>(ascii_lower(static_cast<unsigned char>(c)));
  }
  return out;
}

Result<std::string> encode_port(std::string_view text) {
  // The value is clamped at 65536 while digits accumulate, so a long digit string cannot overflow
  // but still fails the range check; the text itself is returned unchanged, so "080" stays "080"
  // and empty stays empty.
  unsigned long value = 0;
  for (char c : text) {
    if (!is_ascii_digit(static_cast<unsigned char>(c))) return fail("port pattern has a character that is not a digit");
    value = std::min(value * 10 + static_cast<unsigned long>(c - '0'), 65536UL);
  }
  if (value > 65535) return fail("port pattern is out of range");
  return std::string(text);
}

Result<std::string> encode_pathname(std::string_view text) { return canonical_pathname(text); }
Result<std::string> encode_opaque_pathname(std::string_view text) { return canonical_opaque_pathname(text); }
Result<std::string> encode_search(std::string_view text) { return canonical_search(text); }
Result<std::string> encode_hash(std::string_view text) { return canonical_hash(text); }

// group_names[i] names the i-th capture of regex; exec pairs them by that index.
struct CompiledComponent {
  PatternRegex regex;
  std::vector<std::string> group_names;
};

// The text is decoded to code points and parsed into parts, with encode applied to literal text;
// the generated source is then compiled, and parse or compile errors are passed through unchanged.
Result<CompiledComponent> compile_component(std::string_view input, pattern::EncodingCallback encode,
                                            const Options& options) {
  auto parts = pattern::parse_pattern_string(decode_utf8(input), options, encode);
  if (!parts) return std::unexpected(parts.error());
  auto generated = pattern::generate_regex(*parts, options);
  auto regex = PatternRegex::compile(generated.source);
  if (!regex) return std::unexpected(regex.error());
  return CompiledComponent{std::move(*regex), std::move(generated.group_names)};
}

bool protocol_matches_special_scheme(const PatternRegex& protocol) {
  // A protocol pattern counts as special if it matches any one of these schemes, even if it also
  // matches non-special ones.
  for (std::string_view scheme : {"ftp", "file", "http", "https", "ws", "wss"}) {
    if (protocol.match(scheme)) return true;
  }
  return false;
}

// A hostname is IPv6 if it starts with '[' or with a '{' or '\' directly before '['; anything
// shorter than two characters never is.
bool hostname_pattern_is_ipv6(std::u32string_view input) {
  if (input.size() < 2) return false;
  return input[0] == '[' || ((input[0] == '{' || input[0] == '\\') && input[1] == '[');
}

// Splits a constructor string into component pattern strings. It walks the lenient token list and looks for
// the separators of a URL (":" "//" "@" ":" "/" "?" "#") among plain characters, never inside "{...}".
class ConstructorStringParser {
 public:
  // The input is kept whole because component strings are cut from it by token positions.
  explicit ConstructorStringParser(std::u32string input) : input_(std::move(input)) {}

  Result<ComponentStrings> parse() {
    auto tokens = pattern::tokenize(input_, pattern::TokenizePolicy::lenient);
    if (!tokens) return std::unexpected(tokens.error());
    tokens_ = std::move(*tokens);
    // Each pass handles the token at token_index_ and then advances by token_increment_;
    // change_state and rewind set the increment to 0, so the token they land on is handled again
    // under the new state.
    while (token_index_ < tokens_.size()) {
      token_increment_ = 1;
      if (tokens_[token_index_].type == TokenType::end) {
        if (state_ == State::init) {
          // No scheme found: the string is relative and starts at the pathname, search or hash.
          rewind();
          // In init, component_start_ is still 0, so the rewind returns to the first token; '#'
          // and '?' are skipped with skip 1, while a path keeps its first character.
          if (is_hash_prefix()) {
            change_state(State::hash, 1);
          } else if (is_search_prefix()) {
            change_state(State::search, 1);
          } else {
            change_state(State::pathname, 0);
          }
          token_index_ += token_increment_;
          continue;
        }
        if (state_ == State::authority) {
          // No "@": the authority is all host.
          rewind_and_set_state(State::hostname);
          token_index_ += token_increment_;
          continue;
        }
        // change_state stores the component in progress, which ends at the end token.
        change_state(State::done, 0);
        break;
      }
      // Tokens inside "{...}" are skipped so separators in groups are never seen; the closing
      // token itself still reaches run_state.
      if (tokens_[token_index_].type == TokenType::open) {
        ++group_depth_;
        token_index_ += token_increment_;
        continue;
      }
      if (group_depth_ > 0) {
        if (tokens_[token_index_].type == TokenType::close) {
          --group_depth_;
        } else {
          token_index_ += token_increment_;
          continue;
        }
      }
      if (auto step = run_state(); !step) return std::unexpected(step.error());
      token_index_ += token_increment_;
    }
    if (result_[at(UrlComponent::hostname)] && !result_[at(UrlComponent::port)]) {
      // A host without a port means the scheme's default port, not any port.
      result_[at(UrlComponent::port)] = std::string();
    }
    return result_;
  }

 private:
  enum class State { init, protocol, authority, username, password, hostname, port, pathname, search, hash, done };

  Result<void> run_state() {
    switch (state_) {
      case State::init:
        // The first plain ':' in init marks a scheme, so parsing restarts from the beginning in
        // the protocol state.
        if (is_non_special_char(token_index_, ':')) rewind_and_set_state(State::protocol);
        break;
      case State::protocol:
        if (is_non_special_char(token_index_, ':')) {
          // The protocol text so far is compiled now, because whether it is special decides the
          // next state and later the default pathname.
          if (auto computed = compute_protocol_matches_special_scheme(); !computed) return computed;
          State next = State::pathname;
          std::size_t skip = 1;
          // "://" skips three tokens into authority; a special scheme without "//" still goes to
          // authority, and any other scheme goes to the pathname, as in "data:foo".
          if (is_non_special_char(token_index_ + 1, '/') && is_non_special_char(token_index_ + 2, '/')) {
            next = State::authority;
            skip = 3;
          } else if (protocol_matches_special_scheme_) {
            next = State::authority;
          }
          change_state(next, skip);
        }
        break;
      case State::authority:
        // An '@' shows that the authority began with userinfo, so it is reparsed from its start as
        // username; '/', '?' or '#' without '@' means it was all host.
        if (is_non_special_char(token_index_, '@')) {
          rewind_and_set_state(State::username);
        } else if (is_non_special_char(token_index_, '/') || is_search_prefix() || is_hash_prefix()) {
          rewind_and_set_state(State::hostname);
        }
        break;
      case State::username:
        if (is_non_special_char(token_index_, ':')) {
          change_state(State::password, 1);
        } else if (is_non_special_char(token_index_, '@')) {
          change_state(State::hostname, 1);
        }
        break;
      case State::password:
        if (is_non_special_char(token_index_, '@')) change_state(State::hostname, 1);
        break;
      case State::hostname:
        // Bracket depth keeps colons inside "[...]" from starting the port; in "[::1]:8080" only
        // the colon after ']' does.
        if (is_non_special_char(token_index_, '[')) {
          ++ipv6_bracket_depth_;
        } else if (is_non_special_char(token_index_, ']')) {
          --ipv6_bracket_depth_;
        } else if (is_non_special_char(token_index_, ':') && ipv6_bracket_depth_ == 0) {
          change_state(State::port, 1);
        } else {
          leave_for_path_search_or_hash();
        }
        break;
      case State::port:
        leave_for_path_search_or_hash();
        break;
      case State::pathname:
        if (is_search_prefix()) {
          change_state(State::search, 1);
        } else if (is_hash_prefix()) {
          change_state(State::hash, 1);
        }
        break;
      case State::search:
        if (is_hash_prefix()) change_state(State::hash, 1);
        break;
      case State::hash:
      case State::done:
        break;
    }
    return {};
  }

  void leave_for_path_search_or_hash() {
    // The '/' is kept as the first character of the pathname (skip 0), while '?' and '#' are
    // dropped as separators.
    if (is_non_special_char(token_index_, '/')) {
      change_state(State::pathname, 0);
    } else if (is_search_prefix()) {
      change_state(State::search, 1);
    } else if (is_hash_prefix()) {
      change_state(State::hash, 1);
    }
  }

  // init, authority and done map to no component, so change_state stores nothing when leaving
  // them.
  static std::optional<UrlComponent> component_of(State state) {
    switch (state) {
      case State::protocol:
        return UrlComponent::protocol;
      case State::username:
        return UrlComponent::username;
      case State::password:
        return UrlComponent::password;
      case State::hostname:
        return UrlComponent::hostname;
      case State::port:
        return UrlComponent::port;
      case State::pathname:
        return UrlComponent::pathname;
      case State::search:
        return UrlComponent::search;
      case State::hash:
        return UrlComponent::hash;
      default:
        return std::nullopt;
    }
  }

  static bool is_one_of(State state, std::initializer_list<State> states) {
    for (State s : states) {
      if (s == state) return true;
    }
    return false;
  }

  std::optional<std::string>& result(UrlComponent component) { return result_[at(component)]; }

  void change_state(State new_state, std::size_t skip) {
    // The component being left is stored first, cut from component_start_ up to the current token.
    if (const auto component = component_of(state_)) result(*component) = make_component_string();
    if (state_ != State::init && new_state != State::done) {
      // Components skipped over between two that the string gives get their empty defaults.
      if (is_one_of(state_, {State::protocol, State::authority, State::username, State::password}) &&
          is_one_of(new_state, {State::port, State::pathname, State::search, State::hash}) &&
          !result(UrlComponent::hostname)) {
        result(UrlComponent::hostname) = std::string();
      }
      if (is_one_of(state_, {State::protocol, State::authority, State::username, State::password, State::hostname,
                             State::port}) &&
          is_one_of(new_state, {State::search, State::hash}) && !result(UrlComponent::pathname)) {
        result(UrlComponent::pathname) = protocol_matches_special_scheme_ ? "/" : "";
      }
      if (is_one_of(state_, {State::protocol, State::authority, State::username, State::password, State::hostname,
                             State::port, State::pathname}) &&
          new_state == State::hash && !result(UrlComponent::search)) {
        result(UrlComponent::search) = std::string();
      }
    }
    state_ = new_state;
    // skip moves past separator tokens; component_start_ then marks the first token of the new
    // component, which the next pass handles because the increment is 0.
    token_index_ += skip;
    component_start_ = token_index_;
    token_increment_ = 0;
  }

  // Returns to the first token of the current component with increment 0, so that token is handled
  // again under whatever state follows.
  void rewind() {
    token_index_ = component_start_;
    token_increment_ = 0;
  }

  void rewind_and_set_state(State state) {
    rewind();
    state_ = state;
  }

  // Indexes past the end fall back to the last token, so lookahead like token_index_ + 2 stays in
  // range.
  const Token& safe_token(std::size_t index) const { return index < tokens_.size() ? tokens_[index] : tokens_.back(); }

  // Only a single-character plain, escaped or invalid-character token counts as a separator, so
  // names, regexps and other pattern syntax never do.
  bool is_non_special_char(std::size_t index, char32_t value) const {
    const Token& token = safe_token(index);
    if (token.value.size() != 1 || token.value.front() != value) return false;
    return token.type == TokenType::character || token.type == TokenType::escaped_character ||
           token.type == TokenType::invalid_character;
  }

  bool is_search_prefix() const {
    if (is_non_special_char(token_index_, '?')) return true;
    // Any other token whose text is "?" counts as the search separator only when it cannot be a
    // modifier.
    if (tokens_[token_index_].value != U"?") return false;
    if (token_index_ == 0) return true;
    // A "?" right after a group is that group's modifier.
    const TokenType previous = safe_token(token_index_ - 1).type;
    return previous != TokenType::name && previous != TokenType::regexp && previous != TokenType::close &&
           previous != TokenType::asterisk;
  }

  bool is_hash_prefix() const { return is_non_special_char(token_index_, '#'); }

  std::string make_component_string() const {
    const std::size_t end = tokens_[token_index_].index;
    const std::size_t start = safe_token(component_start_).index;
    return encode_utf8(std::u32string_view(input_).substr(start, end - start));
  }

  Result<void> compute_protocol_matches_special_scheme() {
    auto protocol = compile_component(make_component_string(), encode_protocol, pattern::kDefaultOptions);
    if (!protocol) return std::unexpected(protocol.error());
    protocol_matches_special_scheme_ = protocol_matches_special_scheme(protocol->regex);
    return {};
  }

  std::u32string input_;
  std::vector<Token> tokens_;
  ComponentStrings result_;
  // Token index of the first token of the component being read.
  std::size_t component_start_ = 0;
  std::size_t token_index_ = 0;
  // 1 to move on to the next token, or 0 to handle the current token again after a state change or
  // rewind.
  std::size_t token_increment_ = 1;
  std::size_t group_depth_ = 0;
  // Signed, so a ']' seen before any '[' drives it below zero instead of wrapping.
  std::ptrdiff_t ipv6_bracket_depth_ = 0;
  bool protocol_matches_special_scheme_ = false;
  State state_ = State::init;
};

// The input of each component as the URL gives it.
std::array<std::string, kUrlComponentCount> component_inputs(const Url& url) {
  // Absent host, port, query and fragment become empty strings; the order must follow the at()
  // indices.
  return {url.scheme,
          url.username,
          url.password,
          url.host.value_or(std::string()),
          url.port ? std::to_string(*url.port) : std::string(),
          url.pathname(),
          url.query.value_or(std::string()),
          url.fragment.value_or(std::string())};
}

}  // namespace

Result<UrlPattern> UrlPattern::parse(std::string_view constructor_string) {
  auto parsed = ConstructorStringParser(decode_utf8(constructor_string)).parse();
  if (!parsed) return std::unexpected(parsed.error());
  ComponentStrings& init = *parsed;
  // A string with no scheme, which the parser treats as relative, is rejected here.
  if (!init[at(UrlComponent::protocol)]) return fail("URL pattern has no scheme");
  // A leading '?' or '#' still on the search or hash string is dropped.
  if (auto& search = init[at(UrlComponent::search)]; search && search->starts_with('?')) search->erase(0, 1);
  if (auto& hash = init[at(UrlComponent::hash)]; hash && hash->starts_with('#')) hash->erase(0, 1);

  std::array<std::string, kUrlComponentCount> strings;
  for (std::size_t i = 0; i < kUrlComponentCount; ++i) strings[i] = init[i].value_or("*");
  const std::string& scheme = strings[at(UrlComponent::protocol)];
  std::string& port = strings[at(UrlComponent::port)];
  // A port equal to the scheme's default_port is cleared, so it compiles the same as a host given
  // without a port.
  if (is_special_scheme(scheme) && port == default_port(scheme)) port.clear();

  UrlPattern result;
  const auto compile = [&](UrlComponent component, pattern::EncodingCallback encode,
                           const Options& options) -> Result<void> {
    // Used only to name the failing component in error messages; it must follow the at() order.
    static constexpr std::array<std::string_view, kUrlComponentCount> kNames = {
        "protocol", "username", "password", "hostname", "port", "pathname", "search", "hash"};
    auto compiled = compile_component(strings[at(component)], encode, options);
    if (!compiled) {
      return fail("URL pattern has an invalid " + std::string(kNames[at(component)]) + ": " + compiled.error().message);
    }
    result.components_[at(component)] = {std::move(compiled->regex), std::move(compiled->group_names)};
    return {};
  };

  // Decided from the raw hostname string before encoding, since the two encoders accept different
  // characters.
  const bool ipv6 = hostname_pattern_is_ipv6(decode_utf8(strings[at(UrlComponent::hostname)]));
  // Each step runs only if the previous one succeeded, and the order matters because the pathname
  // step reads the compiled protocol regex.
  Result<void> step = compile(UrlComponent::protocol, encode_protocol, pattern::kDefaultOptions);
  if (step) step = compile(UrlComponent::username, encode_username, pattern::kDefaultOptions);
  if (step) step = compile(UrlComponent::password, encode_password, pattern::kDefaultOptions);
  if (step) {
    step = compile(UrlComponent::hostname, ipv6 ? encode_ipv6_hostname : encode_hostname, pattern::kHostnameOptions);
  }
  if (step) step = compile(UrlComponent::port, encode_port, pattern::kDefaultOptions);
  if (step) {
    // Special schemes have hierarchical paths split at "/"; other schemes have opaque paths.
    const bool special = protocol_matches_special_scheme(result.components_[at(UrlComponent::protocol)].regex);
    step = special ? compile(UrlComponent::pathname, encode_pathname, pattern::kPathnameOptions)
                   : compile(UrlComponent::pathname, encode_opaque_pathname, pattern::kDefaultOptions);
  }
  if (step) step = compile(UrlComponent::search, encode_search, pattern::kDefaultOptions);
  if (step) step = compile(UrlComponent::hash, encode_hash, pattern::kDefaultOptions);
  if (!step) return std::unexpected(step.error());
  return result;
}

bool UrlPattern::matches(std::string_view url) const {
  // A URL that fails to parse matches nothing; otherwise all eight components must match, and no
  // captures are kept.
  const auto parsed = parse_url(url);
  if (!parsed) return false;
  const auto inputs = component_inputs(*parsed);
  for (std::size_t i = 0; i < kUrlComponentCount; ++i) {
    if (!components_[i].regex.match(inputs[i])) return false;
  }
  return true;
}

std::optional<UrlPatternResult> UrlPattern::exec(std::string_view url) const {
  const auto parsed = parse_url(url);
  if (!parsed) return std::nullopt;
  const auto inputs = component_inputs(*parsed);
  UrlPatternResult result;
  std::vector<std::optional<std::string_view>> values;
  for (std::size_t i = 0; i < kUrlComponentCount; ++i) {
    const Component& component = components_[i];
    // match fills values with this component's captures, which are read by position against
    // group_names before the next component overwrites them; a capture that took no part stays
    // nullopt in the result.
    if (!component.regex.match(inputs[i], &values)) return std::nullopt;
    result[i].input = inputs[i];
    for (std::size_t g = 0; g < component.group_names.size(); ++g) {
      std::optional<std::string> value;
      if (values[g]) value.emplace(*values[g]);
      result[i].groups.emplace_back(component.group_names[g], std::move(value));
    }
  }
  return result;
}

}  // namespace weft::http
