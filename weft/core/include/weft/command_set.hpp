#pragma once
// The resolved command set: a capability expanded over the catalogues into the commands it
// admits, keyed by (family or plug-in, command). The command authority decides from it alone.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "weft/glob.hpp"
#include "weft/result.hpp"
#include "weft/scope_value.hpp"

namespace weft {

// A window or webview label pattern, checked when the set is built ("*": any run of characters).
class LabelPattern {
 public:
  static Result<LabelPattern> parse(std::string_view text);
  bool matches(std::string_view label) const { return glob_match_label(text_, label); }
  const std::string& text() const { return text_; }
  friend bool operator==(const LabelPattern&, const LabelPattern&) = default;

 private:
  explicit LabelPattern(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

// The grant of one command by one command permission. Every entry admits only local pages (served
// from the program's own asset table) of the windows or webviews its patterns match.
struct ResolvedCommand {
  std::vector<LabelPattern> windows;
  std::vector<LabelPattern> webviews;
  std::optional<std::uint64_t> scope_id;  // key of the scope table
  friend bool operator==(const ResolvedCommand&, const ResolvedCommand&) = default;
};

struct ResolvedScope {
  ScopeValue::List allow;
  ScopeValue::List deny;
  friend bool operator==(const ResolvedScope&, const ResolvedScope&) = default;
};

// Command key: a core family without "core:" ("window"), a plug-in by its name ("fs").
struct CommandKey {
  std::string family;
  std::string command;
};
struct CommandKeyView {
  std::string_view family;
  std::string_view command;
};

// Orders keys by family, then command, each by bytes; looks up by views without building strings.
struct CommandKeyLess {
  using is_transparent = void;
  static CommandKeyView view(const CommandKey& key) { return {key.family, key.command}; }
  static CommandKeyView view(const CommandKeyView& key) { return key; }
  template <class A, class B>
  bool operator()(const A& a, const B& b) const {
    auto x = view(a), y = view(b);
    return std::tie(x.family, x.command) < std::tie(y.family, y.command);
  }
};

using CommandMap = std::map<CommandKey, std::vector<ResolvedCommand>, CommandKeyLess>;

struct ResolvedCommandSet {
  CommandMap allowed;  // lists never empty
  CommandMap denied;
  std::map<std::uint64_t, ResolvedScope> scopes;
  std::map<std::string, ResolvedScope, std::less<>> global_scopes;  // catalogue name -> scope
  // Whether commands of no family or plug-in (the application's own) are held against the set.
  bool check_app_commands = false;
};

// The family part of a command key for the commands of a catalogue.
std::string_view command_family(std::string_view catalogue_name);

}  // namespace weft
