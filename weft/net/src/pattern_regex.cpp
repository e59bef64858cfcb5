/*
 * Compiles an ECMAScript-style regular expression in Unicode mode into an RE2 object and matches
 * input against it, anchored at the start. RegexCompiler decodes the source to code points and
 * builds a Node tree by recursive descent: disjunction, alternative, term, atom, quantifier and
 * class. It refuses features it does not translate, such as look-around, back-references and
 * Unicode properties. It then writes the tree back in RE2 syntax, with every character as an
 * \x{...} escape. PatternRegex keeps the shared RE2 object and the count of capturing groups;
 * match repairs ill-formed UTF-8 and maps group positions back to byte offsets of the caller's
 * input.
 */
#include "net/pattern_regex.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>

#include "net/code_points.hpp"
#include "weft/utf8.hpp"

namespace weft::http {

namespace {

// A closed interval of code points; first <= last holds for every range the parser builds, since
// reversed class ranges are refused.
struct CodePointRange {
  char32_t first;
  char32_t last;
};
using Ranges = std::vector<CodePointRange>;

}  // namespace

namespace {

// kUnbounded marks a repeat with no upper bound; kMaxRepeatCount caps {n,m} counts, and
// parse_decimal saturates one above it so long digit strings cannot overflow.
constexpr int kUnbounded = -1;
constexpr int kMaxRepeatCount = 1000;
constexpr char32_t kMaxCodePoint = 0x10FFFF;

// Which fields matter depends on kind: character for character, ranges for char_class, capture for
// group, min, max and greedy for repeat, assertion for assertion. Group and repeat nodes have
// exactly one child; concat and alternate have any number.
struct Node {
  enum class Kind { empty, character, any, char_class, group, concat, alternate, repeat, assertion };
  enum class Assertion { begin, end, word_boundary, not_word_boundary };
  Kind kind = Kind::empty;
  char32_t character = 0;
  Ranges ranges = {};  // char_class: sorted, disjoint
  int capture = -1;    // group: index of the capturing group, or -1 for (?:)
  // For repeat: the minimum and maximum counts, max being kUnbounded for *, + and {n,}.
  int min = 0;
  int max = 0;
  bool greedy = true;
  Assertion assertion = Assertion::begin;
  std::vector<Node> children = {};
};

// Sorts by start and merges overlapping or adjacent ranges, so {a-c},{d-f},{x-x} becomes
// {a-f},{x-x}; last + 1 cannot overflow because last is at most 0x10FFFF.
Ranges normalized(Ranges ranges) {
  std::sort(ranges.begin(), ranges.end(), [](auto a, auto b) { return a.first < b.first; });
  Ranges out;
  for (auto range : ranges) {
    if (!out.empty() && range.first <= out.back().last + 1) {
      out.back().last = std::max(out.back().last, range.last);
    } else {
      out.push_back(range);
    }
  }
  return out;
}

// Walks the normalized list with next as the first uncovered code point and emits each gap, so
// {'0','9'} gives {0,0x2F} and {0x3A,0x10FFFF}. A range ending at 0x10FFFF leaves next at
// 0x110000, so no tail is added; an empty input yields the whole range.
Ranges complement(const Ranges& ranges) {
  Ranges out;
  char32_t next = 0;
  for (auto range : normalized(ranges)) {
    if (range.first > next) out.push_back({next, range.first - 1});
    next = range.last + 1;
  }
  if (next <= kMaxCodePoint) out.push_back({next, kMaxCodePoint});
  return out;
}

// The sets of \d, \w and \s are spelled out, so their meaning does not depend on RE2's own class
// escapes.
const Ranges kDigit = {{'0', '9'}};
const Ranges kWord = {{'0', '9'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}};
const Ranges kSpace = {{0x09, 0x0D},     {0x20, 0x20},     {0xA0, 0xA0},     {0x1680, 0x1680}, {0x2000, 0x200A},
                       {0x2028, 0x2029}, {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000}, {0xFEFF, 0xFEFF}};

// Ranges of \d \D \s \S \w \W, or nullopt when `letter` names no class escape.
std::optional<Ranges> class_escape(char32_t letter) {
  switch (letter) {
    case 'd':
      return kDigit;
    case 'D':
      return complement(kDigit);
    case 's':
      return kSpace;
    case 'S':
      return complement(kSpace);
    case 'w':
      return kWord;
    case 'W':
      return complement(kWord);
    default:
      return std::nullopt;
  }
}

// The characters that Unicode mode lets a backslash escape as themselves; any other identity
// escape is refused by parse_character_escape.
bool is_syntax_character(char32_t c) {
  return std::u32string_view(U"^$\\.*+?()[]{}|/").find(c) != std::u32string_view::npos;
}

}  // namespace

// Parses the expression into a tree and writes it out in RE2's syntax.
class RegexCompiler {
 public:
  // source_ holds decoded code points, so pos_ counts code points rather than bytes.
  explicit RegexCompiler(std::string_view source) : source_(decode_utf8(source)) {}

  // parse_disjunction stops at a ')' it cannot match, so input left over here always means an
  // unbalanced ')'. RE2's own error logging is switched off and any refusal becomes a single
  // message.
  Result<PatternRegex> compile() {
    auto tree = parse_disjunction();
    if (!tree) return std::unexpected(tree.error());
    if (!at_end()) return fail("regular expression has an unmatched ')'");
    std::string text;
    write(*tree, text);
    RE2::Options options;
    options.set_log_errors(false);
    auto re2 = std::make_shared<const RE2>(text, options);
    // The syntax was checked above, so what RE2 refuses is beyond its size limits.
    if (!re2->ok()) return fail("regular expression is too large");
    PatternRegex regex;
    regex.re2_ = std::move(re2);
    regex.group_count_ = group_count_;
    return regex;
  }

 private:
  bool at_end() const { return pos_ >= source_.size(); }
  // Past the end, peek returns char32_t(-1), which is no syntax character, digit or hex digit, so
  // callers can test it without checking at_end first.
  char32_t peek(std::size_t ahead = 0) const {
    return pos_ + ahead < source_.size() ? source_[pos_ + ahead] : char32_t(-1);
  }
  // Precondition: not at_end; callers either check it or have just seen a character through peek.
  char32_t take() { return source_[pos_++]; }

  // Parses alternatives separated by '|'; a single alternative is returned unwrapped, so "ab"
  // yields a concat and "a|b" an alternate holding two concats.
  Result<Node> parse_disjunction() {
    Node alternate{.kind = Node::Kind::alternate};
    while (true) {
      auto alternative = parse_alternative();
      if (!alternative) return alternative;
      alternate.children.push_back(std::move(*alternative));
      if (peek() != '|') break;
      ++pos_;
    }
    if (alternate.children.size() == 1) return std::move(alternate.children.front());
    return alternate;
  }

  // Collects terms until '|', ')' or the end; an empty alternative gives an empty concat, which
  // writes as "(?:)".
  Result<Node> parse_alternative() {
    Node concat{.kind = Node::Kind::concat};
    while (!at_end() && peek() != '|' && peek() != ')') {
      auto term = parse_term();
      if (!term) return term;
      concat.children.push_back(std::move(*term));
    }
    return concat;
  }

  bool quantifier_follows() const { return peek() == '*' || peek() == '+' || peek() == '?' || peek() == '{'; }

  // ^, $, \b and \B become assertion nodes that may not carry a quantifier, so "^*" is refused;
  // anything else is an atom with an optional quantifier.
  Result<Node> parse_term() {
    std::optional<Node::Assertion> assertion;
    if (peek() == '^') assertion = Node::Assertion::begin;
    if (peek() == '$') assertion = Node::Assertion::end;
    if (peek() == '\\' && peek(1) == 'b') assertion = Node::Assertion::word_boundary;
    if (peek() == '\\' && peek(1) == 'B') assertion = Node::Assertion::not_word_boundary;
    if (assertion) {
      // The backslash forms are two code points long, ^ and $ one.
      pos_ += (peek() == '\\') ? 2 : 1;
      if (quantifier_follows()) return fail("regular expression repeats an assertion");
      return Node{.kind = Node::Kind::assertion, .assertion = *assertion};
    }
    auto atom = parse_atom();
    if (!atom) return atom;
    return parse_quantifier(std::move(*atom));
  }

  // Consumes one code point and dispatches on it; a quantifier character here has no atom before
  // it, as in "*a" or "a|+". Lone braces and brackets are refused rather than taken literally.
  Result<Node> parse_atom() {
    const char32_t c = take();
    switch (c) {
      case '.':
        return Node{.kind = Node::Kind::any};
      case '(':
        return parse_group();
      case '[':
        return parse_class();
      case '\\':
        return parse_atom_escape();
      case '*':
      case '+':
      case '?':
        return fail("regular expression has nothing to repeat");
      case '{':
      case '}':
      case ']':
        return fail("regular expression has a lone bracket");
      default:
        return Node{.kind = Node::Kind::character, .character = c};
    }
  }

  // The '(' is already consumed. Capture indices follow the order of opening parentheses, so in
  // "((a)b)" the outer group is 0 and the inner 1; "(?:" makes a non-capturing group and every
  // other "(?" form is refused.
  Result<Node> parse_group() {
    Node group{.kind = Node::Kind::group};
    if (peek() == '?') {
      if (peek(1) != ':') return fail("regular expression uses look-around or a named group, which are not supported");
      pos_ += 2;
    } else {
      group.capture = static_cast<int>(group_count_++);
    }
    auto body = parse_disjunction();
    if (!body) return body;
    if (peek() != ')') return fail("regular expression has an unclosed group");
    ++pos_;
    group.children.push_back(std::move(*body));
    return group;
  }

  // Returns nullopt when no digit is next; "{99999999999}" saturates at 1001 and so reaches the
  // "repeats too often" check instead of overflowing.
  std::optional<int> parse_decimal() {
    if (!is_ascii_digit(peek())) return std::nullopt;
    long value = 0;
    while (is_ascii_digit(peek())) value = std::min<long>(value * 10 + (take() - '0'), kMaxRepeatCount + 1);
    return static_cast<int>(value);
  }

  // Returns the atom unchanged when no quantifier follows. Braces need a leading number: "{,3}" is
  // refused, "{3}" means {3,3}, "{3,}" is unbounded and "{5,3}" is out of order. A trailing '?'
  // makes any quantifier lazy.
  Result<Node> parse_quantifier(Node atom) {
    int min;
    int max;
    switch (peek()) {
      case '*':
        min = 0;
        max = kUnbounded;
        ++pos_;
        break;
      case '+':
        min = 1;
        max = kUnbounded;
        ++pos_;
        break;
      case '?':
        min = 0;
        max = 1;
        ++pos_;
        break;
      case '{': {
        ++pos_;
        const auto low = parse_decimal();
        if (!low) return fail("regular expression has a lone brace");
        min = max = *low;
        if (peek() == ',') {
          ++pos_;
          const auto high = parse_decimal();
          max = high ? *high : kUnbounded;
        }
        if (peek() != '}') return fail("regular expression has a lone brace");
        ++pos_;
        if (max != kUnbounded && max < min) return fail("regular expression has a repetition range out of order");
        if (min > kMaxRepeatCount || max > kMaxRepeatCount) return fail("regular expression repeats too often");
        break;
      }
      default:
        return atom;
    }
    Node repeat{.kind = Node::Kind::repeat, .min = min, .max = max};
    if (peek() == '?') {
      repeat.greedy = false;
      ++pos_;
    }
    repeat.children.push_back(std::move(atom));
    return repeat;
  }

  // Every char_class node carries normalized ranges, so write emits each code point at most once.
  static Node class_node(Ranges ranges) {
    return Node{.kind = Node::Kind::char_class, .ranges = normalized(std::move(ranges))};
  }

  // The backslash is consumed. Class escapes become char_class nodes; \1 to \9 and \k are refused
  // as back-references; the rest go through parse_character_escape outside a class, where '-' may
  // not be escaped.
  Result<Node> parse_atom_escape() {
    if (at_end()) return fail("regular expression ends with a backslash");
    if (auto ranges = class_escape(peek())) {
      ++pos_;
      return class_node(std::move(*ranges));
    }
    if (peek() == 'p' || peek() == 'P')
      return fail("regular expression uses a Unicode property, which is not supported");
    if ((peek() >= '1' && peek() <= '9') || peek() == 'k') {
      return fail("regular expression uses a back-reference, which is not supported");
    }
    auto c = parse_character_escape(false);
    if (!c) return std::unexpected(c.error());
    return Node{.kind = Node::Kind::character, .character = *c};
  }

  // The character escapes of Unicode mode; the backslash is already consumed.
  Result<char32_t> parse_character_escape(bool in_class) {
    if (at_end()) return fail("regular expression ends with a backslash");
    const char32_t c = take();
    switch (c) {
      case 'f':
        return char32_t{0x0C};
      case 'n':
        return char32_t{0x0A};
      case 'r':
        return char32_t{0x0D};
      case 't':
        return char32_t{0x09};
      case 'v':
        return char32_t{0x0B};
      case 'c':
        // \c takes an ASCII letter and maps it to its code modulo 32, so "\cJ" and "\cj" both give
        // 0x0A.
        if (!is_ascii_alpha(peek())) return fail("regular expression has an invalid control escape");
        return take() % 32;
      case '0':
        // "\0" is NUL only when no digit follows; "\01" would be an octal escape, which is
        // refused.
        if (is_ascii_digit(peek())) return fail("regular expression has an invalid octal escape");
        return char32_t{0};
      case 'x': {
        // \x needs exactly two hex digits; hex_value gives a negative for anything else, the
        // past-the-end sentinel included.
        const int high = hex_value(peek());
        const int low = hex_value(peek(1));
        if (high < 0 || low < 0) return fail("regular expression has an invalid \\x escape");
        pos_ += 2;
        return static_cast<char32_t>(high * 16 + low);
      }
      case 'u':
        return parse_unicode_escape();
      default:
        if (is_syntax_character(c) || (in_class && c == '-')) return c;
        return fail("regular expression has an invalid escape");
    }
  }

  // Consumes nothing unless all four code points at pos_ are hex digits.
  std::optional<char32_t> parse_four_hex() {
    char32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const int digit = hex_value(peek(i));
      if (digit < 0) return std::nullopt;
      value = value * 16 + static_cast<char32_t>(digit);
    }
    pos_ += 4;
    return value;
  }

  Result<char32_t> parse_unicode_escape() {
    if (peek() == '{') {
      ++pos_;
      char32_t value = 0;
      std::size_t digits = 0;
      for (; hex_value(peek()) >= 0; ++digits) {
        value = value * 16 + static_cast<char32_t>(hex_value(take()));
        if (value > kMaxCodePoint) return fail("regular expression has a code point out of range");
      }
      if (digits == 0 || peek() != '}') return fail("regular expression has an invalid \\u escape");
      ++pos_;
      return value;
    }
    const auto lead = parse_four_hex();
    if (!lead) return fail("regular expression has an invalid \\u escape");
    // A surrogate pair written as two escapes stands for one code point.
    if (*lead >= 0xD800 && *lead <= 0xDBFF && peek() == '\\' && peek(1) == 'u') {
      const std::size_t saved = pos_;
      pos_ += 2;
      const auto trail = parse_four_hex();
      if (trail && *trail >= 0xDC00 && *trail <= 0xDFFF) return 0x10000 + ((*lead - 0xD800) << 10) + (*trail - 0xDC00);
      pos_ = saved;
    }
    return *lead;
  }

  // One item of a class: a single character, or the ranges of a class escape.
  struct ClassAtom {
    // character counts only when ranges is empty.
    char32_t character = 0;
    std::optional<Ranges> ranges;
  };

  // Inside a class, \b is backspace (0x08), \1 to \9 are refused and '-' may be escaped.
  Result<ClassAtom> parse_class_atom() {
    if (at_end()) return fail("regular expression has an unclosed class");
    const char32_t c = take();
    if (c != '\\') return ClassAtom{c, std::nullopt};
    if (at_end()) return fail("regular expression ends with a backslash");
    if (auto ranges = class_escape(peek())) {
      ++pos_;
      return ClassAtom{0, std::move(*ranges)};
    }
    if (peek() == 'b') {
      ++pos_;
      return ClassAtom{0x08, std::nullopt};
    }
    if (peek() == 'p' || peek() == 'P')
      return fail("regular expression uses a Unicode property, which is not supported");
    if (peek() >= '1' && peek() <= '9') return fail("regular expression has an invalid class escape");
    auto escaped = parse_character_escape(true);
    if (!escaped) return std::unexpected(escaped.error());
    return ClassAtom{*escaped, std::nullopt};
  }

  // The '[' is consumed. '-' is a range operator only when an atom follows it before ']', so
  // "[a-]" and "[-a]" hold a literal '-'; "[\d-z]" is refused. A negated class is stored as its
  // complement, so write never needs '^'.
  Result<Node> parse_class() {
    const bool negated = peek() == '^';
    if (negated) ++pos_;
    Ranges ranges;
    // At the end peek returns the sentinel, so the loop calls parse_class_atom, which reports the
    // unclosed class.
    while (peek() != ']') {
      auto first = parse_class_atom();
      if (!first) return std::unexpected(first.error());
      if (peek() == '-' && peek(1) != ']' && pos_ + 1 < source_.size()) {
        ++pos_;
        auto last = parse_class_atom();
        if (!last) return std::unexpected(last.error());
        if (first->ranges || last->ranges) return fail("regular expression has a class escape in a range");
        if (first->character > last->character) return fail("regular expression has a class range out of order");
        ranges.push_back({first->character, last->character});
        continue;
      }
      if (first->ranges) {
        ranges.insert(ranges.end(), first->ranges->begin(), first->ranges->end());
      } else {
        ranges.push_back({first->character, first->character});
      }
    }
    ++pos_;
    return class_node(negated ? complement(ranges) : std::move(ranges));
  }

  // ---- RE2 syntax ----
  // Every character is written as an escape and every class as its ranges, so that nothing depends on
  // where RE2's syntax differs from ECMAScript's (\\s, the dot, escapes).

  static void write_character(char32_t c, std::string& out) {
    // "\x{10FFFF}" is ten characters plus the terminator, so twelve bytes is enough.
    char escape[12];
    std::snprintf(escape, sizeof escape, "\\x{%X}", static_cast<unsigned>(c));
    out += escape;
  }

  // Concat, alternate and repeat bodies are wrapped in "(?:...)" so precedence never depends on
  // the neighbours: "ab*" writes as (?:\x{61}(?:\x{62}){0,}).
  static void write(const Node& node, std::string& out) {
    switch (node.kind) {
      case Node::Kind::empty:
        return;
      case Node::Kind::character:
        write_character(node.character, out);
        return;
      case Node::Kind::any:
        out += "[^\\n\\r\\x{2028}\\x{2029}]";
        return;  // no line terminator
      case Node::Kind::char_class:
        // An empty set, such as "[^\s\S]" after complementing, is written as the negation of every
        // code point, which matches nothing.
        if (node.ranges.empty()) {
          out += "[^\\x00-\\x{10FFFF}]";
          return;
        }
        out += '[';
        for (const CodePointRange& range : node.ranges) {
          write_character(range.first, out);
          if (range.last == range.first) continue;
          out += '-';
          write_character(range.last, out);
        }
        out += ']';
        return;
      case Node::Kind::assertion: {
        // Indexed by Node::Assertion, so the order must follow the enum: begin, end,
        // word_boundary, not_word_boundary. ^ and $ become \A and \z, matching only at the ends of
        // the whole text.
        static constexpr const char* kAssertions[] = {"\\A", "\\z", "\\b", "\\B"};  // ASCII \\b, as in ECMAScript
        out += kAssertions[static_cast<int>(node.assertion)];
        return;
      }
      case Node::Kind::concat:
        out += "(?:";
        for (const Node& child : node.children) write(child, out);
        out += ')';
        return;
      case Node::Kind::group:
        // Only capturing groups emit a plain "(", so RE2's group numbers follow group_count_
        // order.
        out += node.capture >= 0 ? "(" : "(?:";
        write(node.children.front(), out);
        out += ')';
        return;
      case Node::Kind::alternate:
        out += "(?:";
        for (std::size_t i = 0; i < node.children.size(); ++i) {
          if (i > 0) out += '|';
          write(node.children[i], out);
        }
        out += ')';
        return;
      case Node::Kind::repeat:
        out += "(?:";
        write(node.children.front(), out);
        // Every quantifier is written as explicit counts: * becomes {0,}, + {1,} and ? {0,1}.
        out += "){" + std::to_string(node.min) + ',' + (node.max == kUnbounded ? "" : std::to_string(node.max)) + '}';
        if (!node.greedy) out += '?';
        return;
    }
  }

  std::u32string source_;
  std::size_t pos_ = 0;
  std::size_t group_count_ = 0;
};

Result<PatternRegex> PatternRegex::compile(std::string_view source) { return RegexCompiler(source).compile(); }

bool PatternRegex::match(std::string_view input, std::vector<std::optional<std::string_view>>* groups) const {
  // Without a compiled RE2 object nothing matches.
  if (!re2_) return false;
  // RE2 matches no character in invalid UTF-8; the expression reads each ill-formed part as U+FFFD instead.
  std::string repaired;
  std::vector<std::size_t> offsets;  // where each byte of `repaired` came from in `input`, plus its end
  std::string_view text = input;
  // Valid input is matched in place and offsets stays empty; otherwise each decoded step is
  // re-encoded into repaired, and offsets records, for every byte written, the input index where
  // that step began.
  if (!is_utf8(input)) {
    for (std::size_t i = 0; i < input.size();) {
      const Utf8Step step = next_utf8(input.substr(i));
      const std::size_t before = repaired.size();
      append_utf8(repaired, step.code_point);
      // An ill-formed byte at index 1 read as U+FFFD appends three bytes, each mapped to 1, so a
      // boundary inside the replacement maps to the start of the bad sequence.
      offsets.insert(offsets.end(), repaired.size() - before, i);
      i += step.length;
    }
    // The extra entry maps the end of repaired to the end of input, so an end offset equal to
    // text.size() can be looked up.
    offsets.push_back(input.size());
    text = repaired;
  }

  // Piece 0 is the whole match, then one a capturing group.
  std::vector<re2::StringPiece> pieces(groups ? group_count_ + 1 : 0);
  // Only the start is anchored; the match may end before the text does unless the expression ends
  // with $.
  if (!re2_->Match(text, 0, text.size(), RE2::ANCHOR_START, pieces.data(), static_cast<int>(pieces.size())))
    return false;
  if (groups) {
    // groups is cleared only after a successful match; on failure it keeps its old contents.
    groups->clear();
    for (std::size_t g = 1; g < pieces.size(); ++g) {
      // A group that took no part in the match has a null piece and reports nullopt, unlike a
      // group that matched the empty string.
      if (pieces[g].data() == nullptr) {
        groups->push_back(std::nullopt);
        continue;
      }
      // Pieces point into text, so their offsets go back through offsets when the input was
      // repaired.
      std::size_t begin = static_cast<std::size_t>(pieces[g].data() - text.data());
      std::size_t end = begin + pieces[g].size();
      if (!offsets.empty()) {
        begin = offsets[begin];
        end = offsets[end];
      }
      groups->push_back(input.substr(begin, end - begin));
    }
  }
  return true;
}

}  // namespace weft::http
