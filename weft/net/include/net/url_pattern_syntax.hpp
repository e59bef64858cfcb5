#pragma once
// Pattern strings of the URL Pattern standard: the tokenizer, the parser that turns one component's
// pattern string into a list of parts, and the regular expression generated from the parts.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "weft/result.hpp"

namespace weft::http::pattern {

enum class TokenType {
  open,
  close,
  regexp,
  name,
  character,
  escaped_character,
  other_modifier,
  asterisk,
  end,
  invalid_character
};

struct Token {
  TokenType type;
  std::size_t index;  // code point position in the pattern string
  std::u32string value;
};

// Strict tokenizing fails on a malformed name or regexp group; lenient tokenizing (used to split a
// constructor string into components) turns it into an invalid-character token instead.
enum class TokenizePolicy { strict, lenient };

Result<std::vector<Token>> tokenize(std::u32string_view input, TokenizePolicy policy);

enum class PartType { fixed_text, regexp, segment_wildcard, full_wildcard };
enum class Modifier { none, optional, zero_or_more, one_or_more };

struct Part {
  PartType type;
  std::string value;  // fixed text (encoded) or the regexp of a regexp part
  Modifier modifier = Modifier::none;
  std::string name = {};
  std::string prefix = {};  // encoded
  std::string suffix = {};  // encoded
};

struct Options {
  std::string_view delimiter;  // segment separator: "" , "." (hostname) or "/" (pathname)
  std::string_view prefix;     // automatic prefix of a group: "" or "/" (pathname)
};

inline constexpr Options kDefaultOptions{"", ""};
inline constexpr Options kHostnameOptions{".", ""};
inline constexpr Options kPathnameOptions{"/", "/"};

// Validates and canonicalises one piece of literal text of a component.
using EncodingCallback = Result<std::string> (*)(std::string_view text);

Result<std::vector<Part>> parse_pattern_string(std::u32string_view input, const Options& options,
                                               EncodingCallback encode);

struct GeneratedRegex {
  std::string source;
  std::vector<std::string> group_names;  // one per capturing group, in order
};

GeneratedRegex generate_regex(const std::vector<Part>& parts, const Options& options);

}  // namespace weft::http::pattern
