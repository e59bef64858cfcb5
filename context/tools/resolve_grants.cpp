// The build step of the program's grants: reads the capability (JSON, configured with the build's
// hosts), resolves it over the permission catalogues and writes the resolved command set as C++
// data, so that the program starts from the finished set and carries no capability text.
//   resolve_grants <capability.json> <out.cpp>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>

#include "brenox/capability.hpp"
#include "brenox/grants.hpp"

namespace {

// A C++ string literal of any bytes: raw text would need a delimiter no value contains.
std::string literal(std::string_view text) {
  std::string out = "\"";
  for (const unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f && c != '?') {
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\%03o", c);
      out += escaped;
    }
  }
  return out + "\"";
}

// The set is written as constant tables that a small loop turns into the set when the program
// starts: plain data compiles quickly and takes no code per entry.
class Tables {
 public:
  explicit Tables(const weft::ResolvedCommandSet& set) {
    add_commands(set.allowed, false);
    add_commands(set.denied, true);
    for (const auto& [id, scope] : set.scopes) add_scope(std::to_string(id), "", scope);
    for (const auto& [name, scope] : set.global_scopes) add_scope("0", name, scope);
    check_app_commands_ = set.check_app_commands;
  }

  std::string code() const {
    std::string out;
    out += "constexpr std::string_view kPatterns[] = {" + patterns_ + "{}};\n";
    out += "constexpr Node kNodes[] = {" + nodes_ + "{}};\n";
    out += "constexpr std::size_t kChildren[] = {" + children_ + "0};\n";
    out += "constexpr Entry kEntries[] = {" + entries_ + "{}};\n";
    // std::array: either table may be empty.
    out += "constexpr std::array<Key, " + std::to_string(key_count_) + "> kKeys{{" + keys_ + "}};\n";
    out += "constexpr std::array<Scope, " + std::to_string(scope_count_) + "> kScopes{{" + scopes_ + "}};\n";
    out += std::string("constexpr bool kCheckAppCommands = ") + (check_app_commands_ ? "true" : "false") + ";\n";
    return out;
  }

 private:
  // {first, count} of the patterns' texts in kPatterns.
  std::string add_patterns(const std::vector<weft::LabelPattern>& patterns) {
    std::string range = "{" + std::to_string(pattern_count_) + ", " + std::to_string(patterns.size()) + "}";
    for (const auto& pattern : patterns) {
      patterns_ += literal(pattern.text()) + "sv, ";
      ++pattern_count_;
    }
    return range;
  }

  void add_commands(const weft::CommandMap& commands, bool denied) {
    for (const auto& [key, entries] : commands) {
      keys_ += "\n    {" + std::string(denied ? "true" : "false") + ", " + literal(key.family) + "sv, " +
               literal(key.command) + "sv, " + std::to_string(entry_count_) + ", " + std::to_string(entries.size()) +
               "},";
      ++key_count_;
      for (const auto& entry : entries) {
        std::string windows = add_patterns(entry.windows);
        std::string webviews = add_patterns(entry.webviews);
        entries_ += "\n    {" + windows + ", " + webviews + ", " + (entry.scope_id ? "true" : "false") + ", " +
                    std::to_string(entry.scope_id.value_or(0)) + "},";
        ++entry_count_;
      }
    }
  }

  // A node per value; lists and maps name their children by a range of kChildren (a map's children
  // alternate: key text, value).
  std::size_t add_value(const weft::ScopeValue& value) {
    std::vector<std::size_t> children;
    std::string kind = "Null", integer = "0", number = "0.0", text = "\"\"sv";
    if (auto* b = value.as_bool()) {
      kind = "Bool";
      integer = *b ? "1" : "0";
    } else if (auto* i = value.as_integer()) {
      kind = "Integer";
      integer = *i == std::numeric_limits<std::int64_t>::min() ? "INT64_MIN" : std::to_string(*i);
    } else if (auto* f = value.as_float()) {
      kind = "Float";
      char exact[64];
      std::snprintf(exact, sizeof exact, "%a", *f);
      number = exact;
    } else if (auto* t = value.as_text()) {
      kind = "Text";
      text = literal(*t) + "sv";
    } else if (auto* list = value.as_list()) {
      kind = "List";
      for (const auto& item : *list) children.push_back(add_value(item));
    } else if (auto* map = value.as_map()) {
      kind = "Map";
      for (const auto& [key, item] : *map) {
        children.push_back(add_value(weft::ScopeValue(key)));
        children.push_back(add_value(item));
      }
    }
    const std::size_t first = child_count_;
    for (std::size_t child : children) children_ += std::to_string(child) + ", ";
    child_count_ += children.size();
    nodes_ += "\n    {Kind::" + kind + ", " + integer + ", " + number + ", " + text + ", " + std::to_string(first) +
              ", " + std::to_string(children.size()) + "},";
    return node_count_++;
  }

  std::string add_values(const weft::ScopeValue::List& values) {
    std::vector<std::size_t> roots;
    for (const auto& value : values) roots.push_back(add_value(value));
    const std::size_t first = child_count_;
    for (std::size_t root : roots) children_ += std::to_string(root) + ", ";
    child_count_ += roots.size();
    return "{" + std::to_string(first) + ", " + std::to_string(roots.size()) + "}";
  }

  // A scope of the table (by id) or a catalogue's global scope (by name, id 0).
  void add_scope(const std::string& id, const std::string& catalogue, const weft::ResolvedScope& scope) {
    std::string allow = add_values(scope.allow);
    std::string deny = add_values(scope.deny);
    scopes_ += "\n    {" + id + ", " + literal(catalogue) + "sv, " + allow + ", " + deny + "},";
    ++scope_count_;
  }

  std::string patterns_, nodes_, children_, entries_, keys_, scopes_;
  std::size_t pattern_count_ = 0, node_count_ = 0, child_count_ = 0, entry_count_ = 0, key_count_ = 0, scope_count_ = 0;
  bool check_app_commands_ = false;
};

constexpr const char* kHead =
    R"(// Generated by resolve_grants (context/tools/resolve_grants.cpp) from the program's capability.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "brenox/grants.hpp"
#include "weft/failure.hpp"

namespace brenox {

namespace {

using namespace std::string_view_literals;

struct Range {
  std::size_t first, count;
};
enum class Kind { Null, Bool, Integer, Float, Text, List, Map };
struct Node {
  Kind kind;
  std::int64_t integer;
  double number;
  std::string_view text;
  std::size_t first, count;  // children, in kChildren
};
struct Entry {
  Range windows, webviews;  // in kPatterns
  bool scoped;
  std::uint64_t scope_id;
};
struct Key {
  bool denied;
  std::string_view family, command;
  std::size_t first, count;  // entries, in kEntries
};
struct Scope {
  std::uint64_t id;             // 0: the global scope of `catalogue`
  std::string_view catalogue;
  Range allow, deny;            // roots, in kChildren
};

)";

constexpr const char* kTail = R"(
weft::ScopeValue value(std::size_t index) {
  const Node& node = kNodes[index];
  switch (node.kind) {
    case Kind::Null:
      return {};
    case Kind::Bool:
      return node.integer != 0;
    case Kind::Integer:
      return node.integer;
    case Kind::Float:
      return node.number;
    case Kind::Text:
      return std::string(node.text);
    case Kind::List: {
      weft::ScopeValue::List list;
      for (std::size_t i = 0; i < node.count; ++i) list.push_back(value(kChildren[node.first + i]));
      return list;
    }
    case Kind::Map: {
      weft::ScopeValue::Map map;
      for (std::size_t i = 0; i < node.count; i += 2)
        map.emplace(kNodes[kChildren[node.first + i]].text, value(kChildren[node.first + i + 1]));
      return map;
    }
  }
  return {};
}

weft::ScopeValue::List values(Range roots) {
  weft::ScopeValue::List list;
  for (std::size_t i = 0; i < roots.count; ++i) list.push_back(value(kChildren[roots.first + i]));
  return list;
}

// The patterns were checked when the set was resolved; a failure here is a fault of the build.
std::vector<weft::LabelPattern> patterns(Range range) {
  std::vector<weft::LabelPattern> list;
  for (std::size_t i = 0; i < range.count; ++i)
    list.push_back(weft::expect(weft::LabelPattern::parse(kPatterns[range.first + i]),
                                "a resolved label pattern does not parse", {"resolved_grants.cpp", 0, 0}));
  return list;
}

}  // namespace

weft::ResolvedCommandSet resolved_command_set() {
  weft::ResolvedCommandSet set;
  for (const Key& key : kKeys) {
    std::vector<weft::ResolvedCommand> entries;
    for (std::size_t i = 0; i < key.count; ++i) {
      const Entry& entry = kEntries[key.first + i];
      entries.push_back({patterns(entry.windows), patterns(entry.webviews),
                         entry.scoped ? std::optional<std::uint64_t>(entry.scope_id) : std::nullopt});
    }
    (key.denied ? set.denied : set.allowed)
        .emplace(weft::CommandKey{std::string(key.family), std::string(key.command)}, std::move(entries));
  }
  for (const Scope& scope : kScopes) {
    weft::ResolvedScope resolved{values(scope.allow), values(scope.deny)};
    if (scope.id == 0)
      set.global_scopes.emplace(std::string(scope.catalogue), std::move(resolved));
    else
      set.scopes.emplace(scope.id, std::move(resolved));
  }
  set.check_app_commands = kCheckAppCommands;
  return set;
}

}  // namespace brenox
)";

int fail(const std::string& message) {
  std::cerr << "resolve_grants: " << message << '\n';
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return fail("usage: resolve_grants <capability.json> <out.cpp>");
  auto capability = brenox::read_capability(argv[1]);
  if (!capability) return fail(capability.error().message);
  const weft::CatalogueMap catalogues = brenox::build_catalogues();
  if (auto checked = weft::check_catalogues(catalogues); !checked)
    return fail("the permission catalogues are broken: " + checked.error().message);
  auto set = weft::resolve_capability(*capability, catalogues);
  if (!set) return fail("the capability cannot be resolved: " + set.error().message);
  std::ostringstream code;
  code << kHead << Tables(*set).code() << kTail;
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << code.str();
  if (!out.flush()) return fail(std::string("cannot write ") + argv[2]);
}
