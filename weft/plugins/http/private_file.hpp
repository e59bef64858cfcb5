#pragma once
// Files that only their owner may read, replaced whole so that a crash leaves the old or the new
// content, never a mix or nothing.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "weft/result.hpp"

namespace weft::http {

// Creates the folder and its missing parents with mode 0700; an existing folder is left as it is.
Result<void> make_private_folder(const std::filesystem::path& folder);

// Writes `content` to a new temporary file beside `path` ("<path>.XXXXXX.tmp", created exclusively
// with mode 0600, never through a link), flushes it to disk, renames it over `path` and flushes the
// folder, so that the file at `path` is always complete. Saves may run at the same time.
Result<void> replace_private_file(const std::filesystem::path& path, std::string_view content);

// Removes the temporaries of replace_private_file that a process ended in the middle of a save left
// beside `path`, and "<path>.tmp" of earlier versions; folders are left alone.
void remove_stale_temporaries(const std::filesystem::path& path);

// The whole file, or nothing when it does not exist. Fails on a link, on anything but a regular
// file and on a file larger than `max_bytes`, which is not read.
Result<std::optional<std::string>> read_file_if_present(const std::filesystem::path& path, std::uintmax_t max_bytes);

}  // namespace weft::http
