#pragma once
// Installs an update package over the program's executable.
//
// Package layout: a gzip-compressed tar whose top level holds the new executable as a regular file
// with the installed executable's name ("brenox"); names may carry a "./" prefix ("./brenox"). Other
// regular files and directories may travel along (licence texts, notes): they are checked like every
// entry but not installed, since only a single file can replace the program in one atomic step.
//
// Every entry name is checked as the archive states it, before anything is written: an absolute name,
// a ".." component, a symbolic or hard link, a device node, pipe or socket makes the whole package
// refused, as does a damaged or truncated archive.
//
// The executable is written into a new staging directory ".<name>.update-<6 random characters>"
// beside the target (so on the same file system), held under flock(2) while it exists; staging
// directories of killed installations (no one holds them) are removed first. It is given the target's permission bits,
// flushed to disk together with the staging directory, and renamed over the target; Linux allows this while the old
// program still runs. The target's directory is flushed last. Any failure before the rename removes the staging
// directory and leaves the target exactly as it was. Only if flushing the target's directory fails after the rename is
// an error returned with the new program already in place (the message says so).
#include <cstdint>
#include <filesystem>
#include <span>

#include "weft/result.hpp"

namespace weft::updater {

// Removes the staging directories that killed installations left beside the program; best effort.
void remove_stale_staging(const std::filesystem::path& target_executable);

// `target_executable` may be a symbolic link; the file it resolves to is replaced.
Result<void> install_package(std::span<const std::uint8_t> tar_gz, const std::filesystem::path& target_executable);

}  // namespace weft::updater
