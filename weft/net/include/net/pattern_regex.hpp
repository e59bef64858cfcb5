#pragma once
// The regular expressions of URL patterns: ECMAScript syntax in Unicode mode, checked and translated here and
// run by RE2, so matching takes time linear in the input whatever the expression.
// Supported: alternation, capturing and (?:) groups, greedy and lazy quantifiers (* + ? {n} {n,} {n,m}),
// character classes with ranges and the escapes \d \D \s \S \w \W, ^ $ \b \B, and the character escapes
// of the language. Look-around, back-references, named groups and \p{...} are refused at compile time,
// so a pattern that needs them fails to parse instead of matching differently.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "weft/result.hpp"

namespace re2 {
class RE2;
}  // namespace re2

namespace weft::http {

class PatternRegex {
 public:
  static Result<PatternRegex> compile(std::string_view source);

  // Runs the expression from the start of `input`, as RegExpBuiltinExec does for an expression that
  // begins with "^". On a match, `groups` (when given) receives each capturing group's text, or nullopt
  // for a group that took no part in the match. A default-constructed expression matches nothing.
  bool match(std::string_view input, std::vector<std::optional<std::string_view>>* groups = nullptr) const;

  std::size_t group_count() const { return group_count_; }

 private:
  std::shared_ptr<const re2::RE2> re2_;  // shared: compiled expressions are immutable
  std::size_t group_count_ = 0;

  friend class RegexCompiler;
};

}  // namespace weft::http
