// The file-system plug-in's 140 command permissions: the allow/deny pair of each command (two allow
// permissions admit more than their own command), the operation groups, the path scopes of each
// base directory at three depths, and three entries that carry only their identifier.
#include "catalogue_rules.hpp"
#include "fs_catalogue.hpp"

namespace brenox::catalogues {

namespace {

// Path patterns are globs with a literal separator: "/*" reaches the direct entries of a folder,
// "/**" every depth below it.
struct Depth {
  std::string_view suffix;   // of the identifier
  std::string_view pattern;  // joined to each folder after the folder itself; empty: none
};
constexpr Depth kDepths[] = {{"", "/*"}, {"-index", ""}, {"-recursive", "/**"}};

weft::ScopeValue path_value(std::string path) {
  weft::ScopeValue::Map value;
  value.emplace("path", std::move(path));
  return value;
}

weft::CommandPermission path_scope(std::string_view word, std::span<const std::string_view> folders,
                                   const Depth& depth) {
  auto entry = permission("scope-" + std::string(word) + std::string(depth.suffix));
  weft::ScopeValue::List paths;
  for (auto folder : folders) {
    paths.push_back(path_value(std::string(folder)));
    if (!depth.pattern.empty()) paths.push_back(path_value(std::string(folder) + std::string(depth.pattern)));
  }
  entry.allowed_scope = std::move(paths);
  return entry;
}

}  // namespace

void add_fs_permissions(weft::Catalogue& fs) {
  add_allow_deny_pairs(fs, {"copy_file",
                            "create",
                            "exists",
                            "fstat",
                            "ftruncate",
                            "lstat",
                            "mkdir",
                            "open",
                            "read",
                            "read_dir",
                            "read_file",
                            "read_text_file",
                            "read_text_file_lines",
                            "read_text_file_lines_next",
                            "remove",
                            "rename",
                            "seek",
                            "size",
                            "start_accessing_security_scoped_resource",
                            "stat",
                            "stop_accessing_security_scoped_resource",
                            "truncate",
                            "unwatch",
                            "watch",
                            "write",
                            "write_file",
                            "write_text_file"});
  // Reading lines needs the follow-up call, and writing a file is open + write underneath.
  add(fs, permission("allow-read-text-file-lines", {"read_text_file_lines", "read_text_file_lines_next"}));
  add(fs, permission("allow-write-file", {"write_file", "open", "write"}));

  add(fs, permission("read-all",
                     {"read_dir", "read_file", "read", "open", "read_text_file", "read_text_file_lines",
                      "read_text_file_lines_next", "seek", "stat", "lstat", "fstat", "exists", "watch", "unwatch"}));
  add(fs, permission("read-dirs", {"read_dir", "stat", "lstat", "fstat", "exists"}));
  add(fs, permission("read-files", {"read_file", "read", "open", "read_text_file", "read_text_file_lines",
                                    "read_text_file_lines_next", "seek", "stat", "lstat", "fstat", "exists"}));
  add(fs, permission("read-meta", {"read_dir", "stat", "lstat", "fstat", "exists", "size"}));
  add(fs, permission("write-all", {"mkdir", "create", "copy_file", "remove", "rename", "truncate", "ftruncate", "write",
                                   "write_file", "write_text_file"}));
  add(fs, permission("write-files", {"create", "copy_file", "remove", "rename", "truncate", "ftruncate", "write",
                                     "write_file", "write_text_file"}));
  // These two list scope identifiers among their commands; as command names they admit nothing.
  add(fs, permission("create-app-specific-dirs", {"mkdir", "scope-app-index"}));
  add(fs,
      permission("read-app-specific-dirs-recursive", {"read_dir", "read_file", "read_text_file", "read_text_file_lines",
                                                      "read_text_file_lines_next", "exists", "scope-app-recursive"}));

  for_each_base_directory([&](std::string_view word, std::span<const std::string_view> folders) {
    for (const auto& depth : kDepths) add(fs, path_scope(word, folders, depth));
  });

  for (const char* id : {"scope", "deny-webview-data-linux", "deny-webview-data-windows"}) add(fs, permission(id));
}

}  // namespace brenox::catalogues
