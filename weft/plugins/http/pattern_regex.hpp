#pragma once
// The regular expressions of URL patterns: ECMAScript syntax in Unicode mode, compiled to a small
// program and run by a Pike VM, so matching takes time linear in the input whatever the expression.
// Supported: alternation, capturing and (?:) groups, greedy and lazy quantifiers (* + ? {n} {n,} {n,m}),
// character classes with ranges and the escapes \d \D \s \S \w \W, ^ $ \b \B, and the character escapes
// of the language. Look-around, back-references, named groups and \p{...} are refused at compile time,
// so a pattern that needs them fails to parse instead of matching differently.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "weft/result.hpp"

namespace weft::http {

class PatternRegex {
 public:
  static Result<PatternRegex> compile(std::string_view source);

  // Runs the expression from the start of `input`, as RegExpBuiltinExec does for an expression that
  // begins with "^". On a match, `groups` (when given) receives each capturing group's text, or nullopt
  // for a group that took no part in the match. A default-constructed expression matches nothing.
  bool match(std::string_view input, std::vector<std::optional<std::string_view>>* groups = nullptr) const;

  std::size_t group_count() const { return group_count_; }

  struct CodePointRange {
    char32_t first;
    char32_t last;
  };
  enum class Op : std::uint8_t { character, any, char_class, split, jump, save, assert_begin, assert_end,
                                 word_boundary, not_word_boundary, match };
  struct Instruction {
    Op op;
    std::uint32_t x = 0;  // character, class index, save slot, or first branch
    std::uint32_t y = 0;  // second (lower-priority) branch of a split
  };

 private:
  std::vector<Instruction> program_;
  std::vector<std::vector<CodePointRange>> classes_;  // sorted, disjoint ranges of each class
  std::size_t group_count_ = 0;

  friend class RegexCompiler;
};

}  // namespace weft::http
