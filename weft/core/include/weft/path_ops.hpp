#pragma once
// Text operations on POSIX paths, as the `path` command family offers them to pages. Apart from
// reading the current directory in resolve(), nothing here touches the file system: ".." is
// resolved by text, not by following links.
//
// The empty text names no file (POSIX refuses it too), so the operations that take one path fail
// on it instead of inventing ".". Results of normalize, join and resolve never end in "/" except
// the root itself.
#include <string>
#include <string_view>
#include <vector>

#include "weft/base_dirs.hpp"
#include "weft/result.hpp"

namespace weft::path {

// Last component, trailing slashes ignored: "/a/b/" -> "b", "/" -> "/". A non-empty `suffix` is
// cut from the end unless it is the whole name: ("a.txt", ".txt") -> "a",
// (".txt", ".txt") -> ".txt".
Result<std::string> basename(std::string_view path, std::string_view suffix = {});

// Everything before the last component, as dirname(1): "/a/b" -> "/a", "a" -> ".", "/" -> "/".
Result<std::string> dirname(std::string_view path);

// Extension of the last component, with its dot: "a.b.c" -> ".c", "a." -> ".". Leading dots do
// not start an extension: ".bashrc" -> "", ".." -> "".
Result<std::string> extname(std::string_view path);

bool is_absolute(std::string_view path);

// Removes "." components and empty ones ("//"), applies ".." to the component before it, keeps a
// leading "/": "/a/./b/../c/" -> "/a/c", "/.." -> "/". A relative path stays relative and keeps
// the ".." it cannot apply: "a/../.." -> "..", "a/.." -> ".".
Result<std::string> normalize(std::string_view path);

// Joins the parts with "/" and normalises; empty parts are skipped, and an absolute part in the
// middle is joined like any other ("a", "/b" -> "a/b"). Fails when every part is empty.
Result<std::string> join(const std::vector<std::string>& parts);

// Folds the parts from left to right onto `cwd`: an absolute part starts again from itself, a
// relative one is appended; the result is absolute and normalised. Empty parts are skipped.
Result<std::string> resolve(const std::vector<std::string>& parts, std::string_view cwd);
// The same against the process's current directory.
Result<std::string> resolve(const std::vector<std::string>& parts);

// The folder `dir`, or `relative` inside it. `relative` must be relative and must stay inside the
// folder once normalised ("a/../b" is fine, "../x" is refused).
Result<std::string> resolve_directory(const BaseDirs& dirs, BaseDirectory dir, std::string_view relative = {});

}  // namespace weft::path
