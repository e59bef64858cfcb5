#pragma once
// Which paths the fs plug-in may touch.
//
// A path is admitted when it is in the run-time allow list (what the user chose in a file dialog
// during this run) or matches an allow pattern of a scope, and matches no deny pattern of any
// scope: a denial wins. All comparisons use the canonical form of a path: absolute, with every
// symbolic link followed and no ".", ".." or repeated "/", so that none of them can carry a call
// outside what was admitted. Commands must then work on the canonical path that check_path
// returns, not on the text the page sent.
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "weft/base_dirs.hpp"
#include "weft/json.hpp"
#include "weft/result.hpp"

namespace weft::plugins::fs {

// The canonical form of an absolute path. A path that does not exist yet (a new file chosen in a
// save dialog, a folder that mkdir will create) is the canonical form of its nearest existing
// ancestor with the missing names appended; a dangling symbolic link is followed to where its
// target would be created. Fails for relative paths, texts with a NUL byte, a "." or ".." after a
// missing component, link loops and folders that cannot be searched.
Result<std::string> canonical_path(std::string_view path);

// The files and folders the user chose in a file dialog during this run, kept in memory and
// shared between threads: the dialog plug-in adds, the fs plug-in reads. Entries are stored in
// canonical form when they are added, so a link that is changed later does not move them.
class AllowList {
 public:
  // A chosen file admits exactly that file. Returns the canonical path that was stored.
  Result<std::string> add_file(std::string_view path);
  // A chosen folder admits the folder and everything below it, at any depth.
  Result<std::string> add_folder(std::string_view path);

  // Whether a canonical path is a chosen file, a chosen folder or inside a chosen folder.
  bool admits(std::string_view canonical) const;

 private:
  Result<std::string> add(std::string_view path, std::set<std::string, std::less<>>& into);

  mutable std::shared_mutex mutex_;
  std::set<std::string, std::less<>> files_, folders_;
};

// Allow and deny path patterns of a scope, compiled against the base directories. A pattern is
// "$VARIABLE" followed by nothing or "/..." ("$APPDATA", "$APPDATA/*", "$APPDATA/**"), or an
// absolute path; in its glob part "*" stays within one component and a "**" component spans any
// depth. The folder that a pattern starts with is taken in canonical form, so patterns and
// checked paths agree on links.
class PathScope {
 public:
  PathScope() = default;  // allows and denies nothing

  // Malformed patterns (relative, unknown variable, "." or ".." components) are errors. A pattern
  // over a folder this machine does not have is dropped from the allow list; in the deny list it
  // is an error, since the denial could not be honoured.
  static Result<PathScope> compile(const std::vector<std::string>& allow, const std::vector<std::string>& deny,
                                   const BaseDirs& dirs);
  // The same from scope values as commands receive them: JSON arrays (or null for none) of
  // objects {"path": pattern}.
  static Result<PathScope> from_json(const Json& allow, const Json& deny, const BaseDirs& dirs);

  bool allows(std::string_view canonical) const;
  bool denies(std::string_view canonical) const;

 private:
  struct Pattern {
    std::string folder;  // canonical folder the pattern starts with; "/" for the root
    std::string glob;    // the rest: empty, or "/" followed by components with wildcards
    bool matches(std::string_view canonical) const;
  };
  static bool any_matches(const std::vector<Pattern>& patterns, std::string_view canonical);

  std::vector<Pattern> allow_, deny_;
};

// The path check of one fs command: the canonical path to work on, or an error naming `path`.
// `command_scope` is the scope the admitted command carries, `catalogue_scope` the scope of the
// fs catalogue.
Result<std::string> check_path(std::string_view path, const AllowList& chosen, const PathScope& command_scope,
                               const PathScope& catalogue_scope);

}  // namespace weft::plugins::fs
