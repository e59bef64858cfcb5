#include "fs/path_check.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

#include "weft/glob.hpp"
#include "weft/path_ops.hpp"

namespace weft::plugins::fs {

namespace {

// As many links as the kernel follows before it gives up with ELOOP.
constexpr int max_link_hops = 40;

std::unexpected<Error> cannot_resolve(std::string_view path, int error) {
  return fail("cannot resolve \"" + std::string(path) + "\": " + std::strerror(error));
}

std::string_view strip_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

std::string child(std::string_view folder, std::string_view name) {
  return (folder == "/" ? std::string() : std::string(folder)) + "/" + std::string(name);
}

// What realpath(3) makes of `path`, or its errno.
std::expected<std::string, int> real_path(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return std::unexpected(errno);
  std::string out(real);
  std::free(real);
  return out;
}

Result<std::string> read_link(const std::string& link) {
  std::string target(256, '\0');
  for (;;) {
    ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
    if (length < 0) return cannot_resolve(link, errno);
    if (static_cast<std::size_t>(length) < target.size()) {
      target.resize(static_cast<std::size_t>(length));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

// `path` is absolute. Follows the kernel: an existing path is what realpath says; a missing one
// is its parent's canonical form plus its name, except that a dangling link is followed to the
// place its target names, which is where creating the path would put the file.
Result<std::string> physical(const std::string& path, int& hops_left) {
  std::expected<std::string, int> real = real_path(path);
  if (real) return *real;
  if (real.error() != ENOENT) return cannot_resolve(path, real.error());

  const std::string last(strip_trailing_slashes(path));
  const std::size_t slash = last.rfind('/');
  const std::string_view name = std::string_view(last).substr(slash + 1);
  const std::string parent(strip_trailing_slashes(std::string_view(last).substr(0, slash + 1)));
  // Once a component is missing the kernel cannot step into or back out of it.
  if (name == "." || name == "..") return cannot_resolve(path, ENOENT);

  struct stat status {};
  if (::lstat(last.c_str(), &status) == 0) {
    if (!S_ISLNK(status.st_mode)) return cannot_resolve(path, EAGAIN);  // changed under us
    if (--hops_left < 0) return cannot_resolve(path, ELOOP);
    Result<std::string> target = read_link(last);
    if (!target) return target;
    return physical(path::is_absolute(*target) ? *target : child(parent, *target), hops_left);
  }
  if (errno != ENOENT) return cannot_resolve(path, errno);

  Result<std::string> folder = physical(parent, hops_left);
  if (!folder) return folder;
  return child(*folder, name);
}

// A scope pattern taken apart: the folder it starts with (a base directory, or the root for an
// absolute pattern), the literal components that follow, and the rest from the first component
// with a wildcard on.
struct ParsedPattern {
  std::optional<BaseDirectory> base;
  std::vector<std::string_view> literal;
  std::string glob;
};

Result<ParsedPattern> parse_pattern(std::string_view text) {
  auto malformed = [&](std::string_view why) {
    return fail("scope pattern \"" + std::string(text) + "\" " + std::string(why));
  };
  if (text.find('\0') != std::string_view::npos) return malformed("contains a NUL byte");
  ParsedPattern parsed;
  std::string_view rest = text;
  if (text.starts_with('$')) {
    auto split = split_path_variable(text);
    if (!split) return std::unexpected(split.error());
    parsed.base = split->first;
    rest = split->second;
  } else if (!path::is_absolute(text)) {
    return malformed("is neither absolute nor starts with a path variable");
  }
  std::size_t start = 0;
  while (start < rest.size()) {
    std::size_t end = std::min(rest.find('/', start), rest.size());
    std::string_view part = rest.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    if (part == "." || part == "..") return malformed("must not contain \".\" or \"..\"");
    if (parsed.glob.empty() && part.find('*') == std::string_view::npos) {
      parsed.literal.push_back(part);
    } else {
      parsed.glob += '/';
      parsed.glob += part;
    }
  }
  return parsed;
}

// The canonical folder a parsed pattern starts with; fails when this machine lacks it.
Result<std::string> pattern_folder(const ParsedPattern& parsed, const BaseDirs& dirs) {
  std::string folder = "/";
  if (parsed.base) {
    const Result<std::string>& base = dirs.resolve(*parsed.base);
    if (!base) return base;
    folder = *base;
  }
  for (std::string_view part : parsed.literal) folder = child(folder, part);
  return canonical_path(folder);
}

Result<std::vector<std::string>> patterns_from_json(const Json& values, std::string_view list) {
  std::vector<std::string> patterns;
  if (values.is_null()) return patterns;
  if (!values.is_array()) return fail("the " + std::string(list) + " scope is not a list");
  for (const Json& value : values) {
    auto member = value.is_object() ? value.find("path") : value.end();
    if (!value.is_object() || member == value.end() || !member->is_string()) {
      return fail("a " + std::string(list) + " scope value is not {\"path\": pattern}: " + value.dump());
    }
    patterns.push_back(member->get<std::string>());
  }
  return patterns;
}

}  // namespace

Result<std::string> canonical_path(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) {
    return fail("a path must not contain a NUL byte");
  }
  if (!path::is_absolute(path)) {
    return fail("\"" + std::string(path) + "\" is not an absolute path");
  }
  int hops_left = max_link_hops;
  return physical(std::string(path), hops_left);
}

Result<std::string> AllowList::add_file(std::string_view path) { return add(path, files_); }

Result<std::string> AllowList::add_folder(std::string_view path) { return add(path, folders_); }

Result<std::string> AllowList::add(std::string_view path, std::set<std::string, std::less<>>& into) {
  Result<std::string> canonical = canonical_path(path);
  if (!canonical) return canonical;
  std::unique_lock lock(mutex_);
  into.insert(*canonical);
  return canonical;
}

bool AllowList::admits(std::string_view canonical) const {
  std::shared_lock lock(mutex_);
  if (files_.contains(canonical)) return true;
  // The path itself and each folder above it, up to the root.
  for (std::string_view folder = canonical;;) {
    if (folders_.contains(folder)) return true;
    if (folder == "/" || folder.empty()) return false;
    std::size_t slash = folder.rfind('/');
    folder = folder.substr(0, slash == 0 ? 1 : slash);
  }
}

bool PathScope::Pattern::matches(std::string_view canonical) const {
  std::string_view below;
  if (folder == "/") {
    below = canonical == "/" ? std::string_view() : canonical;
  } else {
    if (!canonical.starts_with(folder)) return false;
    below = canonical.substr(folder.size());
    if (!below.empty() && below.front() != '/') return false;  // "/a/bc" is not below "/a/b"
  }
  if (glob.empty()) return below.empty();
  // Anchor both at one fixed component so that "/**" also reaches the folder itself.
  return glob_match_path("/." + glob, "/." + std::string(below));
}

bool PathScope::any_matches(const std::vector<Pattern>& patterns, std::string_view canonical) {
  for (const Pattern& pattern : patterns) {
    if (pattern.matches(canonical)) return true;
  }
  return false;
}

Result<PathScope> PathScope::compile(const std::vector<std::string>& allow, const std::vector<std::string>& deny,
                                     const BaseDirs& dirs) {
  // A pattern over a folder this machine lacks admits nothing, so an allow pattern may be dropped;
  // a deny pattern may not, or the denial would silently vanish.
  auto add = [&](const std::string& text, std::vector<Pattern>& into, bool must_apply) {
    Result<ParsedPattern> parsed = parse_pattern(text);
    if (!parsed) return Result<void>(std::unexpected(parsed.error()));
    Result<std::string> folder = pattern_folder(*parsed, dirs);
    if (folder) {
      into.push_back(Pattern{std::move(*folder), std::move(parsed->glob)});
    } else if (must_apply) {
      return Result<void>(fail("cannot apply the deny pattern \"" + text + "\": " + folder.error().message));
    }
    return Result<void>();
  };
  PathScope scope;
  for (const std::string& text : allow) {
    if (auto added = add(text, scope.allow_, false); !added) return std::unexpected(added.error());
  }
  for (const std::string& text : deny) {
    if (auto added = add(text, scope.deny_, true); !added) return std::unexpected(added.error());
  }
  return scope;
}

Result<PathScope> PathScope::from_json(const Json& allow, const Json& deny, const BaseDirs& dirs) {
  Result<std::vector<std::string>> allow_patterns = patterns_from_json(allow, "allow");
  if (!allow_patterns) return std::unexpected(allow_patterns.error());
  Result<std::vector<std::string>> deny_patterns = patterns_from_json(deny, "deny");
  if (!deny_patterns) return std::unexpected(deny_patterns.error());
  return compile(*allow_patterns, *deny_patterns, dirs);
}

bool PathScope::allows(std::string_view canonical) const { return any_matches(allow_, canonical); }

bool PathScope::denies(std::string_view canonical) const { return any_matches(deny_, canonical); }

Result<std::string> check_path(std::string_view path, const AllowList& chosen, const PathScope& command_scope,
                               const PathScope& catalogue_scope) {
  if (!path::is_absolute(path)) {
    return fail("refused path \"" + std::string(path) + "\": not an absolute path");
  }
  Result<std::string> canonical = canonical_path(path);
  // Whether a refused path exists, is a link or could not be resolved stays unsaid: the answer
  // must not tell the page anything about files it may not reach.
  const bool admitted =
      canonical && !command_scope.denies(*canonical) && !catalogue_scope.denies(*canonical) &&
      (chosen.admits(*canonical) || command_scope.allows(*canonical) || catalogue_scope.allows(*canonical));
  if (admitted) return canonical;
  return fail("refused path \"" + std::string(path) + "\": it is outside the files and folders this program may use");
}

}  // namespace weft::plugins::fs
