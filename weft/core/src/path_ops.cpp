#include "weft/path_ops.hpp"

#include <filesystem>
#include <system_error>

namespace weft::path {

namespace {

std::unexpected<Error> empty_path(std::string_view operation) {
  return fail(std::string(operation) + " needs a path, got the empty text");
}

// `path` without its trailing slashes; empty when it consisted of slashes only.
std::string_view strip_trailing_slashes(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  return path;
}

// The last component of a non-empty path, or "/" when the path is all slashes.
std::string_view last_component(std::string_view path) {
  std::string_view stripped = strip_trailing_slashes(path);
  if (stripped.empty()) return "/";
  std::size_t slash = stripped.rfind('/');
  return slash == std::string_view::npos ? stripped : stripped.substr(slash + 1);
}

std::string lexically_normal(std::string_view path) {
  const bool absolute = is_absolute(path);
  std::vector<std::string_view> kept;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part != "..") {
      kept.push_back(part);
    } else if (!kept.empty() && kept.back() != "..") {
      kept.pop_back();
    } else if (!absolute) {
      kept.push_back(part);  // a relative path keeps what it cannot apply; "/.." is "/"
    }
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '/';
    out += kept[i];
  }
  if (out.empty()) out = ".";
  return out;
}

}  // namespace

Result<std::string> basename(std::string_view path, std::string_view suffix) {
  if (path.empty()) return empty_path("basename");
  std::string_view name = last_component(path);
  if (name != "/" && !suffix.empty() && name.size() > suffix.size() && name.ends_with(suffix)) {
    name.remove_suffix(suffix.size());
  }
  return std::string(name);
}

Result<std::string> dirname(std::string_view path) {
  if (path.empty()) return empty_path("dirname");
  std::string_view stripped = strip_trailing_slashes(path);
  if (stripped.empty()) return std::string("/");
  std::size_t slash = stripped.rfind('/');
  if (slash == std::string_view::npos) return std::string(".");
  std::string_view parent = strip_trailing_slashes(stripped.substr(0, slash));
  return std::string(parent.empty() ? "/" : parent);
}

Result<std::string> extname(std::string_view path) {
  if (path.empty()) return empty_path("extname");
  std::string_view name = last_component(path);
  std::size_t first = name.find_first_not_of('.');
  if (first == std::string_view::npos) return std::string();
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot < first) return std::string();
  return std::string(name.substr(dot));
}

bool is_absolute(std::string_view path) { return path.starts_with('/'); }

Result<std::string> normalize(std::string_view path) {
  if (path.empty()) return empty_path("normalize");
  return lexically_normal(path);
}

Result<std::string> join(const std::vector<std::string>& parts) {
  std::string joined;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  if (joined.empty()) return fail("join needs at least one non-empty part");
  return lexically_normal(joined);
}

Result<std::string> resolve(const std::vector<std::string>& parts, std::string_view cwd) {
  if (!is_absolute(cwd)) {
    return fail("cannot resolve against \"" + std::string(cwd) + "\": not an absolute path");
  }
  std::string folded(cwd);
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (is_absolute(part)) {
      folded = part;
    } else {
      folded += '/';
      folded += part;
    }
  }
  return lexically_normal(folded);
}

Result<std::string> resolve(const std::vector<std::string>& parts) {
  std::error_code error;
  std::filesystem::path cwd = std::filesystem::current_path(error);
  if (error) return fail("cannot read the current directory: " + error.message());
  return resolve(parts, cwd.native());
}

Result<std::string> resolve_directory(const BaseDirs& dirs, BaseDirectory dir, std::string_view relative) {
  const Result<std::string>& base = dirs.resolve(dir);
  if (!base) return std::unexpected(base.error());
  if (relative.empty()) return *base;
  if (is_absolute(relative)) {
    return fail("resolve_directory needs a relative path, got \"" + std::string(relative) + "\"");
  }
  std::string inside = lexically_normal(relative);
  if (inside == ".." || inside.starts_with("../")) {
    return fail("\"" + std::string(relative) + "\" leads out of " + std::string(path_variable(dir)));
  }
  return lexically_normal(*base + "/" + inside);
}

}  // namespace weft::path
