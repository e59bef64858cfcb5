#include "http/pattern_regex.hpp"

#include <algorithm>
#include <limits>

#include "http/code_points.hpp"

namespace weft::http {

using Op = PatternRegex::Op;
using Ranges = std::vector<PatternRegex::CodePointRange>;

namespace {

constexpr int kUnbounded = -1;
constexpr int kMaxRepeatCount = 1000;
constexpr std::size_t kMaxInstructions = 100000;
constexpr char32_t kMaxCodePoint = 0x10FFFF;

struct Node {
  enum class Kind { empty, character, any, char_class, group, concat, alternate, repeat, assertion };
  Kind kind = Kind::empty;
  char32_t character = 0;
  std::size_t class_index = 0;
  int capture = -1;  // group: index of the capturing group, or -1 for (?:)
  int min = 0;
  int max = 0;
  bool greedy = true;
  Op assertion = Op::assert_begin;
  std::vector<Node> children = {};
};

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

const Ranges kDigit = {{'0', '9'}};
const Ranges kWord = {{'0', '9'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}};
const Ranges kSpace = {{0x09, 0x0D}, {0x20, 0x20},     {0xA0, 0xA0},     {0x1680, 0x1680}, {0x2000, 0x200A},
                       {0x2028, 0x2029}, {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000}, {0xFEFF, 0xFEFF}};

// Ranges of \d \D \s \S \w \W, or nullopt when `letter` names no class escape.
std::optional<Ranges> class_escape(char32_t letter) {
  switch (letter) {
    case 'd': return kDigit;
    case 'D': return complement(kDigit);
    case 's': return kSpace;
    case 'S': return complement(kSpace);
    case 'w': return kWord;
    case 'W': return complement(kWord);
    default: return std::nullopt;
  }
}

bool is_syntax_character(char32_t c) {
  return std::u32string_view(U"^$\\.*+?()[]{}|/").find(c) != std::u32string_view::npos;
}

bool is_word_character(char32_t c) { return c < 0x80 && (is_ascii_alpha(c) || is_ascii_digit(c) || c == '_'); }

bool is_line_terminator(char32_t c) { return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029; }

}  // namespace

// Parses the expression into a tree and emits the Pike VM program.
class RegexCompiler {
 public:
  explicit RegexCompiler(std::string_view source) : source_(decode_utf8(source)) {}

  Result<PatternRegex> compile() {
    auto tree = parse_disjunction();
    if (!tree) return std::unexpected(tree.error());
    if (!at_end()) return fail("regular expression has an unmatched ')'");
    regex_.group_count_ = group_count_;
    emit(*tree);
    regex_.program_.push_back({Op::match});
    if (regex_.program_.size() > kMaxInstructions) return fail("regular expression is too large");
    return std::move(regex_);
  }

 private:
  bool at_end() const { return pos_ >= source_.size(); }
  char32_t peek(std::size_t ahead = 0) const {
    return pos_ + ahead < source_.size() ? source_[pos_ + ahead] : char32_t(-1);
  }
  char32_t take() { return source_[pos_++]; }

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

  Result<Node> parse_term() {
    std::optional<Op> assertion;
    if (peek() == '^') assertion = Op::assert_begin;
    if (peek() == '$') assertion = Op::assert_end;
    if (peek() == '\\' && peek(1) == 'b') assertion = Op::word_boundary;
    if (peek() == '\\' && peek(1) == 'B') assertion = Op::not_word_boundary;
    if (assertion) {
      pos_ += (peek() == '\\') ? 2 : 1;
      if (quantifier_follows()) return fail("regular expression repeats an assertion");
      return Node{.kind = Node::Kind::assertion, .assertion = *assertion};
    }
    auto atom = parse_atom();
    if (!atom) return atom;
    return parse_quantifier(std::move(*atom));
  }

  Result<Node> parse_atom() {
    const char32_t c = take();
    switch (c) {
      case '.': return Node{.kind = Node::Kind::any};
      case '(': return parse_group();
      case '[': return parse_class();
      case '\\': return parse_atom_escape();
      case '*': case '+': case '?': return fail("regular expression has nothing to repeat");
      case '{': case '}': case ']': return fail("regular expression has a lone bracket");
      default: return Node{.kind = Node::Kind::character, .character = c};
    }
  }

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

  std::optional<int> parse_decimal() {
    if (!is_ascii_digit(peek())) return std::nullopt;
    long value = 0;
    while (is_ascii_digit(peek())) value = std::min<long>(value * 10 + (take() - '0'), kMaxRepeatCount + 1);
    return static_cast<int>(value);
  }

  Result<Node> parse_quantifier(Node atom) {
    int min;
    int max;
    switch (peek()) {
      case '*': min = 0; max = kUnbounded; ++pos_; break;
      case '+': min = 1; max = kUnbounded; ++pos_; break;
      case '?': min = 0; max = 1; ++pos_; break;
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
      default: return atom;
    }
    Node repeat{.kind = Node::Kind::repeat, .min = min, .max = max};
    if (peek() == '?') {
      repeat.greedy = false;
      ++pos_;
    }
    repeat.children.push_back(std::move(atom));
    return repeat;
  }

  Node class_node(Ranges ranges) {
    regex_.classes_.push_back(normalized(std::move(ranges)));
    return Node{.kind = Node::Kind::char_class, .class_index = regex_.classes_.size() - 1};
  }

  Result<Node> parse_atom_escape() {
    if (at_end()) return fail("regular expression ends with a backslash");
    if (auto ranges = class_escape(peek())) {
      ++pos_;
      return class_node(std::move(*ranges));
    }
    if (peek() == 'p' || peek() == 'P') return fail("regular expression uses a Unicode property, which is not supported");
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
      case 'f': return char32_t{0x0C};
      case 'n': return char32_t{0x0A};
      case 'r': return char32_t{0x0D};
      case 't': return char32_t{0x09};
      case 'v': return char32_t{0x0B};
      case 'c':
        if (!is_ascii_alpha(peek())) return fail("regular expression has an invalid control escape");
        return take() % 32;
      case '0':
        if (is_ascii_digit(peek())) return fail("regular expression has an invalid octal escape");
        return char32_t{0};
      case 'x': {
        const int high = hex_value(peek());
        const int low = hex_value(peek(1));
        if (high < 0 || low < 0) return fail("regular expression has an invalid \\x escape");
        pos_ += 2;
        return static_cast<char32_t>(high * 16 + low);
      }
      case 'u': return parse_unicode_escape();
      default:
        if (is_syntax_character(c) || (in_class && c == '-')) return c;
        return fail("regular expression has an invalid escape");
    }
  }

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
    char32_t character = 0;
    std::optional<Ranges> ranges;
  };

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
    if (peek() == 'p' || peek() == 'P') return fail("regular expression uses a Unicode property, which is not supported");
    if (peek() >= '1' && peek() <= '9') return fail("regular expression has an invalid class escape");
    auto escaped = parse_character_escape(true);
    if (!escaped) return std::unexpected(escaped.error());
    return ClassAtom{*escaped, std::nullopt};
  }

  Result<Node> parse_class() {
    const bool negated = peek() == '^';
    if (negated) ++pos_;
    Ranges ranges;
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

  // ---- code generation ----

  std::uint32_t here() const { return static_cast<std::uint32_t>(regex_.program_.size()); }
  std::uint32_t add(PatternRegex::Instruction instruction) {
    regex_.program_.push_back(instruction);
    return here() - 1;
  }

  void emit(const Node& node) {
    if (regex_.program_.size() > kMaxInstructions) return;  // compile() reports it
    switch (node.kind) {
      case Node::Kind::empty: return;
      case Node::Kind::character: add({Op::character, node.character}); return;
      case Node::Kind::any: add({Op::any}); return;
      case Node::Kind::char_class: add({Op::char_class, static_cast<std::uint32_t>(node.class_index)}); return;
      case Node::Kind::assertion: add({node.assertion}); return;
      case Node::Kind::concat:
        for (const Node& child : node.children) emit(child);
        return;
      case Node::Kind::group:
        if (node.capture >= 0) add({Op::save, static_cast<std::uint32_t>(2 * node.capture)});
        emit(node.children.front());
        if (node.capture >= 0) add({Op::save, static_cast<std::uint32_t>(2 * node.capture + 1)});
        return;
      case Node::Kind::alternate: emit_alternate(node); return;
      case Node::Kind::repeat: emit_repeat(node); return;
    }
  }

  void emit_alternate(const Node& node) {
    std::vector<std::uint32_t> jumps_to_end;
    for (std::size_t i = 0; i + 1 < node.children.size(); ++i) {
      const std::uint32_t split = add({Op::split});
      regex_.program_[split].x = here();
      emit(node.children[i]);
      jumps_to_end.push_back(add({Op::jump}));
      regex_.program_[split].y = here();
    }
    emit(node.children.back());
    for (std::uint32_t jump : jumps_to_end) regex_.program_[jump].x = here();
  }

  // A split that prefers `body` when greedy and `exit` when lazy.
  void set_branches(std::uint32_t split, std::uint32_t body, std::uint32_t exit, bool greedy) {
    regex_.program_[split].x = greedy ? body : exit;
    regex_.program_[split].y = greedy ? exit : body;
  }

  void emit_repeat(const Node& node) {
    const Node& body = node.children.front();
    for (int i = 0; i < node.min; ++i) emit(body);
    if (node.max == kUnbounded) {
      const std::uint32_t loop = add({Op::split});
      emit(body);
      add({Op::jump, loop});
      set_branches(loop, loop + 1, here(), node.greedy);
      return;
    }
    std::vector<std::uint32_t> splits;
    for (int i = node.min; i < node.max; ++i) {
      splits.push_back(add({Op::split}));
      emit(body);
    }
    for (std::uint32_t split : splits) set_branches(split, split + 1, here(), node.greedy);
  }

  std::u32string source_;
  std::size_t pos_ = 0;
  std::size_t group_count_ = 0;
  PatternRegex regex_;
};

Result<PatternRegex> PatternRegex::compile(std::string_view source) { return RegexCompiler(source).compile(); }

namespace {

// The threads of one step of the Pike VM, in priority order, each with its capture slots.
class ThreadList {
 public:
  ThreadList(std::size_t program_size, std::size_t slot_count)
      : slot_count_(slot_count), marks_(program_size, 0) {}

  void clear() {
    pcs_.clear();
    slots_.clear();
    ++generation_;
  }
  bool empty() const { return pcs_.empty(); }
  std::size_t size() const { return pcs_.size(); }
  bool visit(std::uint32_t pc) {
    if (marks_[pc] == generation_) return false;
    marks_[pc] = generation_;
    return true;
  }
  void add(std::uint32_t pc, const std::vector<int>& slots) {
    pcs_.push_back(pc);
    slots_.insert(slots_.end(), slots.begin(), slots.end());
  }
  std::uint32_t pc(std::size_t i) const { return pcs_[i]; }
  const int* slots(std::size_t i) const { return slots_.data() + i * slot_count_; }

 private:
  std::size_t slot_count_;
  std::vector<std::uint32_t> pcs_;
  std::vector<int> slots_;
  std::vector<std::uint32_t> marks_;
  std::uint32_t generation_ = 1;
};

class Vm {
 public:
  Vm(const std::vector<PatternRegex::Instruction>& program, const std::vector<Ranges>& classes,
     const std::u32string& input, std::size_t slot_count)
      : program_(program), classes_(classes), input_(input), slot_count_(slot_count) {}

  // Returns the capture slots of the preferred match, or nullopt. With no slots, stops at the first match.
  std::optional<std::vector<int>> run() {
    ThreadList current(program_.size(), slot_count_);
    ThreadList next(program_.size(), slot_count_);
    std::vector<int> slots(slot_count_, -1);
    add_thread(current, 0, slots, 0);
    std::optional<std::vector<int>> matched;
    for (std::size_t pos = 0; !current.empty(); ++pos) {
      next.clear();
      for (std::size_t i = 0; i < current.size(); ++i) {
        const auto& instruction = program_[current.pc(i)];
        if (instruction.op == Op::match) {
          matched.emplace(current.slots(i), current.slots(i) + slot_count_);
          if (slot_count_ == 0) return matched;
          break;  // threads of lower priority lose to this match
        }
        if (pos < input_.size() && consumes(instruction, input_[pos])) {
          slots.assign(current.slots(i), current.slots(i) + slot_count_);
          add_thread(next, current.pc(i) + 1, slots, pos + 1);
        }
      }
      std::swap(current, next);
    }
    return matched;
  }

 private:
  bool consumes(const PatternRegex::Instruction& instruction, char32_t c) const {
    switch (instruction.op) {
      case Op::character: return c == instruction.x;
      case Op::any: return !is_line_terminator(c);
      case Op::char_class: {
        const Ranges& ranges = classes_[instruction.x];
        auto it = std::upper_bound(ranges.begin(), ranges.end(), c, [](char32_t v, auto r) { return v < r.first; });
        return it != ranges.begin() && c <= std::prev(it)->last;
      }
      default: return false;
    }
  }

  bool assertion_holds(Op op, std::size_t pos) const {
    const bool before = pos > 0 && is_word_character(input_[pos - 1]);
    const bool after = pos < input_.size() && is_word_character(input_[pos]);
    switch (op) {
      case Op::assert_begin: return pos == 0;
      case Op::assert_end: return pos == input_.size();
      case Op::word_boundary: return before != after;
      case Op::not_word_boundary: return before == after;
      default: return false;
    }
  }

  // Follows jumps, splits, saves and assertions from `start` and adds the threads it reaches, in priority
  // order. An explicit stack replaces recursion; saved slot values are restored when a branch is done.
  void add_thread(ThreadList& list, std::uint32_t start, std::vector<int>& slots, std::size_t pos) {
    stack_.clear();
    stack_.push_back({start, -1, 0});
    while (!stack_.empty()) {
      const Frame frame = stack_.back();
      stack_.pop_back();
      if (frame.restore_slot >= 0) {
        slots[frame.restore_slot] = frame.value;
        continue;
      }
      std::uint32_t pc = frame.pc;
      while (list.visit(pc)) {
        const auto& instruction = program_[pc];
        if (instruction.op == Op::jump) {
          pc = instruction.x;
        } else if (instruction.op == Op::split) {
          stack_.push_back({instruction.y, -1, 0});
          pc = instruction.x;
        } else if (instruction.op == Op::save) {
          if (instruction.x < slot_count_) {
            stack_.push_back({0, static_cast<int>(instruction.x), slots[instruction.x]});
            slots[instruction.x] = static_cast<int>(pos);
          }
          ++pc;
        } else if (instruction.op == Op::assert_begin || instruction.op == Op::assert_end ||
                   instruction.op == Op::word_boundary || instruction.op == Op::not_word_boundary) {
          if (!assertion_holds(instruction.op, pos)) break;
          ++pc;
        } else {
          list.add(pc, slots);
          break;
        }
      }
    }
  }

  struct Frame {
    std::uint32_t pc;
    int restore_slot;  // >= 0: restore slots[restore_slot] to value instead of visiting pc
    int value;
  };

  const std::vector<PatternRegex::Instruction>& program_;
  const std::vector<Ranges>& classes_;
  const std::u32string& input_;
  std::size_t slot_count_;
  std::vector<Frame> stack_;
};

}  // namespace

bool PatternRegex::match(std::string_view input, std::vector<std::optional<std::string_view>>* groups) const {
  if (program_.empty()) return false;
  // Positions in the VM count code points; the offsets turn them back into byte positions of `input`.
  std::vector<std::size_t> offsets;
  const std::u32string code_points = decode_utf8(input, &offsets);

  const std::size_t slot_count = groups ? 2 * group_count_ : 0;
  auto slots = Vm(program_, classes_, code_points, slot_count).run();
  if (!slots) return false;
  if (groups) {
    groups->clear();
    for (std::size_t g = 0; g < group_count_; ++g) {
      const int begin = (*slots)[2 * g];
      const int end = (*slots)[2 * g + 1];
      if (begin < 0 || end < 0) {
        groups->push_back(std::nullopt);
      } else {
        groups->push_back(input.substr(offsets[begin], offsets[end] - offsets[begin]));
      }
    }
  }
  return true;
}

}  // namespace weft::http
