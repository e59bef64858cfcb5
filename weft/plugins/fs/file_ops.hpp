#pragma once
// The file operations behind the fs commands, on paths that the path check has already admitted
// and made canonical. Plain POSIX, no GLib. Errors carry only the reason (the system's text); the
// caller names the path the page asked for.
//
// Each operation reaches its path from "/" one component at a time, opening every folder on the way
// with O_NOFOLLOW and acting on the last name relative to its folder's descriptor: a canonical path
// holds no symbolic link, so a link found anywhere on it now was put in place after the check and
// is refused rather than followed. No operation opens the path's text again as a whole.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "weft/file_descriptor.hpp"
#include "weft/json.hpp"
#include "weft/result.hpp"

namespace weft::plugins::fs {

// How `open` opens a file, as the familiar open options spell it.
struct OpenOptions {
  bool read = false;
  bool write = false;
  bool append = false;
  bool truncate = false;
  bool create = false;
  bool create_new = false;
  mode_t mode = 0666;  // for a file that is created; the umask applies

  // {"read", "write", "append", "truncate", "create", "createNew", "mode"}; absent keys are false
  // (mode 0666). Only "read" when nothing at all is given. Fails on combinations that make no
  // sense: nothing to read or write, truncate without write, create without write or append.
  static Result<OpenOptions> from_json(const Json& options);
  int flags() const;
};

// An open file descriptor, closed with the object.
using Fd = FileDescriptor;

Result<Fd> open_file(const std::string& path, const OpenOptions& options);

Result<bool> exists(const std::string& path);

// With `recursive`, creates the missing folders above too and accepts an existing folder.
Result<void> make_directory(const std::string& path, bool recursive, mode_t mode = 0777);

struct DirEntry {
  std::string name;  // as the file system stores it, made valid UTF-8
  bool is_directory = false;
  bool is_file = false;
  bool is_symlink = false;  // the entry itself; a link is neither directory nor file here
};
// The entries of a folder, without "." and "..", sorted by name.
Result<std::vector<DirEntry>> read_dir(const std::string& path);

Result<std::vector<std::uint8_t>> read_file(const std::string& path);

struct WriteFileOptions {
  bool append = false;  // keep the current content and add the data after it
  bool create = true;   // a missing file is created; false makes a missing file an error
};

// Replaces the file at `path` by its new content in one step: the content goes to a new file in
// the same folder, is flushed to disk and then renamed over the old one, so that a reader (or a
// crash) sees either the old file or the complete new one, and a failed write leaves the old file
// as it was. A replaced file keeps its permission bits; a new one gets 0666 less the umask.
// The new file is "." name "." random hexadecimal digits ".tmp", held locked while it is written;
// such temporaries of the same name that no one holds (left by a killed write) are removed first
// (weft/replace_file.hpp). The folder is reached without following links.
Result<void> write_file_atomic(const std::string& path, std::span<const std::uint8_t> data, WriteFileOptions options);

// Reads a file line by line: a line ends at "\n", and a "\r" before it is dropped. The last line
// needs no "\n"; a file that ends in "\n" has no empty line after it.
class LineReader {
 public:
  explicit LineReader(Fd fd) : fd_(std::move(fd)) {}
  // The next line made valid UTF-8, or nothing at the end of the file.
  Result<std::optional<std::string>> next();

 private:
  Fd fd_;
  std::vector<char> buffer_;
  std::size_t start_ = 0;
  bool at_end_ = false;
};

}  // namespace weft::plugins::fs
