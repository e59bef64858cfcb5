#include "net/url_pattern_syntax.hpp"

#include <optional>

#include "net/code_points.hpp"
#include "net/identifier_chars.hpp"

namespace weft::http::pattern {

namespace {

class Tokenizer {
 public:
  Tokenizer(std::u32string_view input, TokenizePolicy policy) : input_(input), policy_(policy) {}

  Result<std::vector<Token>> run() {
    while (index_ < input_.size()) {
      seek_and_get_next(index_);
      Result<void> step;
      switch (code_point_) {
        case '*':
          add_default(TokenType::asterisk);
          continue;
        case '+':
        case '?':
          add_default(TokenType::other_modifier);
          continue;
        case '{':
          add_default(TokenType::open);
          continue;
        case '}':
          add_default(TokenType::close);
          continue;
        case '\\':
          step = escaped_character();
          break;
        case ':':
          step = name();
          break;
        case '(':
          step = regexp();
          break;
        default:
          add_default(TokenType::character);
          continue;
      }
      if (!step) return std::unexpected(step.error());
    }
    add_with_default_length(TokenType::end, index_, index_);
    return std::move(tokens_);
  }

 private:
  void get_next() { code_point_ = input_[next_index_++]; }
  void seek_and_get_next(std::size_t index) {
    next_index_ = index;
    get_next();
  }

  void add(TokenType type, std::size_t next_position, std::size_t value_position, std::size_t value_length) {
    tokens_.push_back({type, index_, std::u32string(input_.substr(value_position, value_length))});
    index_ = next_position;
  }
  void add_with_default_length(TokenType type, std::size_t next_position, std::size_t value_position) {
    add(type, next_position, value_position, next_position - value_position);
  }
  void add_default(TokenType type) { add_with_default_length(type, next_index_, index_); }

  Result<void> error(std::size_t next_position, std::size_t value_position) {
    if (policy_ == TokenizePolicy::strict) return fail("pattern has a malformed name, group or escape");
    add_with_default_length(TokenType::invalid_character, next_position, value_position);
    return {};
  }

  Result<void> escaped_character() {
    if (index_ == input_.size() - 1) return error(next_index_, index_);
    const std::size_t escaped_index = next_index_;
    get_next();
    add_with_default_length(TokenType::escaped_character, next_index_, escaped_index);
    return {};
  }

  Result<void> name() {
    const std::size_t name_start = next_index_;
    std::size_t name_position = name_start;
    while (name_position < input_.size()) {
      seek_and_get_next(name_position);
      const bool first = name_position == name_start;
      if (!(first ? is_identifier_start(code_point_) : is_identifier_part(code_point_))) break;
      name_position = next_index_;
    }
    if (name_position <= name_start) return error(name_start, index_);
    add_with_default_length(TokenType::name, name_position, name_start);
    return {};
  }

  // "(" ... ")" with balanced, non-capturing inner groups and ASCII only.
  Result<void> regexp() {
    std::size_t depth = 1;
    std::size_t position = next_index_;
    const std::size_t start = position;
    bool failed = false;
    while (position < input_.size()) {
      seek_and_get_next(position);
      if (code_point_ >= 0x80 || (position == start && code_point_ == '?')) {
        failed = true;
        break;
      }
      if (code_point_ == '\\') {
        if (position == input_.size() - 1) {
          failed = true;
          break;
        }
        get_next();
        if (code_point_ >= 0x80) {
          failed = true;
          break;
        }
        position = next_index_;
        continue;
      }
      if (code_point_ == ')') {
        if (--depth == 0) {
          position = next_index_;
          break;
        }
      } else if (code_point_ == '(') {
        ++depth;
        if (position == input_.size() - 1) {
          failed = true;
          break;
        }
        const std::size_t temporary = next_index_;
        get_next();
        if (code_point_ != '?') {
          failed = true;
          break;
        }
        next_index_ = temporary;
      }
      position = next_index_;
    }
    if (failed || depth != 0 || position - start - 1 == 0) return error(start, index_);
    add(TokenType::regexp, position, start, position - start - 1);
    return {};
  }

  std::u32string_view input_;
  TokenizePolicy policy_;
  std::vector<Token> tokens_;
  std::size_t index_ = 0;
  std::size_t next_index_ = 0;
  char32_t code_point_ = 0;
};

constexpr std::string_view kFullWildcardRegexp = ".*";

std::string escape_regexp_string(std::string_view input) {
  std::string out;
  for (char c : input) {
    if (std::string_view(".+*?^${}()[]|/\\").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

std::string segment_wildcard_regexp(const Options& options) {
  return "[^" + escape_regexp_string(options.delimiter) + "]+?";
}

std::string_view modifier_text(Modifier modifier) {
  switch (modifier) {
    case Modifier::optional:
      return "?";
    case Modifier::zero_or_more:
      return "*";
    case Modifier::one_or_more:
      return "+";
    case Modifier::none:
      return "";
  }
  return "";
}

class PatternParser {
 public:
  PatternParser(std::vector<Token> tokens, const Options& options, EncodingCallback encode)
      : tokens_(std::move(tokens)),
        encode_(encode),
        segment_wildcard_(segment_wildcard_regexp(options)),
        prefix_code_point_(options.prefix) {}

  Result<std::vector<Part>> run() {
    while (index_ < tokens_.size()) {
      const Token* char_token = try_consume(TokenType::character);
      const Token* name_token = try_consume(TokenType::name);
      const Token* regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
      if (name_token || regexp_or_wildcard) {
        std::string prefix = char_token ? encode_utf8(char_token->value) : std::string();
        if (!prefix.empty() && prefix != prefix_code_point_) {
          pending_fixed_value_ += prefix;
          prefix.clear();
        }
        if (auto added = maybe_add_part_from_pending_fixed_value(); !added) return std::unexpected(added.error());
        const Token* modifier = try_consume_modifier();
        if (auto added = add_part(prefix, name_token, regexp_or_wildcard, "", modifier); !added) {
          return std::unexpected(added.error());
        }
        continue;
      }
      const Token* fixed_token = char_token ? char_token : try_consume(TokenType::escaped_character);
      if (fixed_token) {
        pending_fixed_value_ += encode_utf8(fixed_token->value);
        continue;
      }
      if (try_consume(TokenType::open)) {
        const std::string prefix = consume_text();
        name_token = try_consume(TokenType::name);
        regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
        const std::string suffix = consume_text();
        if (!try_consume(TokenType::close)) return fail("pattern has an unclosed '{'");
        const Token* modifier = try_consume_modifier();
        if (auto added = add_part(prefix, name_token, regexp_or_wildcard, suffix, modifier); !added) {
          return std::unexpected(added.error());
        }
        continue;
      }
      if (auto added = maybe_add_part_from_pending_fixed_value(); !added) return std::unexpected(added.error());
      if (!try_consume(TokenType::end)) return fail("pattern has a misplaced '}', modifier or group");
    }
    return std::move(parts_);
  }

 private:
  const Token* try_consume(TokenType type) {
    if (index_ >= tokens_.size() || tokens_[index_].type != type) return nullptr;
    return &tokens_[index_++];
  }

  const Token* try_consume_modifier() {
    if (const Token* token = try_consume(TokenType::other_modifier)) return token;
    return try_consume(TokenType::asterisk);
  }

  const Token* try_consume_regexp_or_wildcard(const Token* name_token) {
    const Token* token = try_consume(TokenType::regexp);
    if (!name_token && !token) token = try_consume(TokenType::asterisk);
    return token;
  }

  std::string consume_text() {
    std::string result;
    while (true) {
      const Token* token = try_consume(TokenType::character);
      if (!token) token = try_consume(TokenType::escaped_character);
      if (!token) return result;
      result += encode_utf8(token->value);
    }
  }

  Result<void> maybe_add_part_from_pending_fixed_value() {
    if (pending_fixed_value_.empty()) return {};
    auto encoded = encode_(pending_fixed_value_);
    if (!encoded) return std::unexpected(encoded.error());
    pending_fixed_value_.clear();
    parts_.push_back({PartType::fixed_text, std::move(*encoded)});
    return {};
  }

  Result<void> add_part(const std::string& prefix, const Token* name_token, const Token* regexp_or_wildcard,
                        const std::string& suffix, const Token* modifier_token) {
    Modifier modifier = Modifier::none;
    if (modifier_token) {
      const char32_t m = modifier_token->value.front();
      modifier = m == '?' ? Modifier::optional : m == '*' ? Modifier::zero_or_more : Modifier::one_or_more;
    }
    if (!name_token && !regexp_or_wildcard && modifier == Modifier::none) {
      // "{text}" without a modifier is plain text and joins the text around it.
      pending_fixed_value_ += prefix;
      return {};
    }
    if (auto added = maybe_add_part_from_pending_fixed_value(); !added) return added;
    if (!name_token && !regexp_or_wildcard) {
      // "{text}?": text with a modifier is a part of its own.
      if (prefix.empty()) return {};
      auto encoded = encode_(prefix);
      if (!encoded) return std::unexpected(encoded.error());
      parts_.push_back({PartType::fixed_text, std::move(*encoded), modifier});
      return {};
    }
    std::string regexp_value;
    if (!regexp_or_wildcard) {
      regexp_value = segment_wildcard_;
    } else if (regexp_or_wildcard->type == TokenType::asterisk) {
      regexp_value = kFullWildcardRegexp;
    } else {
      regexp_value = encode_utf8(regexp_or_wildcard->value);
    }
    // A regexp that spells out a wildcard is that wildcard.
    PartType type = PartType::regexp;
    if (regexp_value == segment_wildcard_) {
      type = PartType::segment_wildcard;
      regexp_value.clear();
    } else if (regexp_value == kFullWildcardRegexp) {
      type = PartType::full_wildcard;
      regexp_value.clear();
    }
    std::string name = name_token ? encode_utf8(name_token->value) : std::to_string(next_numeric_name_++);
    for (const Part& part : parts_) {
      if (part.name == name) return fail("pattern uses the group name '" + name + "' twice");
    }
    auto encoded_prefix = encode_(prefix);
    if (!encoded_prefix) return std::unexpected(encoded_prefix.error());
    auto encoded_suffix = encode_(suffix);
    if (!encoded_suffix) return std::unexpected(encoded_suffix.error());
    parts_.push_back({type, std::move(regexp_value), modifier, std::move(name), std::move(*encoded_prefix),
                      std::move(*encoded_suffix)});
    return {};
  }

  std::vector<Token> tokens_;
  EncodingCallback encode_;
  std::string segment_wildcard_;
  std::string_view prefix_code_point_;
  std::vector<Part> parts_;
  std::string pending_fixed_value_;
  std::size_t index_ = 0;
  std::size_t next_numeric_name_ = 0;
};

}  // namespace

Result<std::vector<Token>> tokenize(std::u32string_view input, TokenizePolicy policy) {
  return Tokenizer(input, policy).run();
}

Result<std::vector<Part>> parse_pattern_string(std::u32string_view input, const Options& options,
                                               EncodingCallback encode) {
  auto tokens = tokenize(input, TokenizePolicy::strict);
  if (!tokens) return std::unexpected(tokens.error());
  return PatternParser(std::move(*tokens), options, encode).run();
}

GeneratedRegex generate_regex(const std::vector<Part>& parts, const Options& options) {
  GeneratedRegex out;
  std::string& result = out.source;
  result = "^";
  for (const Part& part : parts) {
    const std::string_view modifier = modifier_text(part.modifier);
    if (part.type == PartType::fixed_text) {
      if (part.modifier == Modifier::none) {
        result += escape_regexp_string(part.value);
      } else {
        result += "(?:" + escape_regexp_string(part.value) + ")";
        result += modifier;
      }
      continue;
    }
    out.group_names.push_back(part.name);
    std::string value = part.value;
    if (part.type == PartType::segment_wildcard) value = segment_wildcard_regexp(options);
    if (part.type == PartType::full_wildcard) value = kFullWildcardRegexp;
    const bool repeating = part.modifier == Modifier::zero_or_more || part.modifier == Modifier::one_or_more;
    if (part.prefix.empty() && part.suffix.empty()) {
      if (!repeating) {
        result += "(" + value + ")";
        result += modifier;
      } else {
        result += "((?:" + value + ")";
        result += modifier;
        result += ")";
      }
      continue;
    }
    const std::string prefix = escape_regexp_string(part.prefix);
    const std::string suffix = escape_regexp_string(part.suffix);
    if (!repeating) {
      result += "(?:" + prefix + "(" + value + ")" + suffix + ")";
      result += modifier;
      continue;
    }
    // Repeated with a prefix or suffix: the first item goes without the prefix and the last without the
    // suffix; the items in between are separated by suffix and prefix.
    result += "(?:" + prefix + "((?:" + value + ")(?:" + suffix + prefix + "(?:" + value + "))*)" + suffix + ")";
    if (part.modifier == Modifier::zero_or_more) result += "?";
  }
  result += "$";
  return out;
}

}  // namespace weft::http::pattern
