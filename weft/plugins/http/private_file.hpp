#pragma once
// Files that only their owner may read, replaced whole so that a crash leaves the old or the new
// content, never a mix or nothing.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "weft/result.hpp"

namespace weft::http {

// Creates the folder and its missing parents with mode 0700; an existing folder is left as it is.
Result<void> make_private_folder(const std::filesystem::path& folder);

// Writes `content` to "<path>.tmp" (mode 0600), flushes it to disk, renames it over `path` and
// flushes the folder, so that the file at `path` is always complete.
Result<void> replace_private_file(const std::filesystem::path& path, std::string_view content);

// The whole file, or nothing when it does not exist.
Result<std::optional<std::string>> read_file_if_present(const std::filesystem::path& path);

}  // namespace weft::http
