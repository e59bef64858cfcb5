#include "http/private_file.hpp"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "weft/file_descriptor.hpp"

namespace weft::http {

namespace {

constexpr std::string_view kTemporaryEnd = ".tmp";
constexpr std::size_t kUniquePartLength = 6;  // the "XXXXXX" that g_mkstemp_full fills in

std::unexpected<Error> fail_errno(std::string_view what, const std::filesystem::path& path, int code) {
  return fail(std::string(what) + " " + path.string() + ": " + std::strerror(code));
}

bool write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// "<name>.tmp" or "<name>.XXXXXX.tmp" with letters and digits for the X.
bool is_temporary_of(std::string_view candidate, std::string_view name) {
  if (!candidate.starts_with(name) || !candidate.ends_with(kTemporaryEnd)) return false;
  candidate.remove_prefix(name.size());
  candidate.remove_suffix(kTemporaryEnd.size());
  if (candidate.empty()) return true;
  return candidate.size() == kUniquePartLength + 1 && candidate.front() == '.' &&
         std::ranges::all_of(candidate.substr(1), [](char c) { return g_ascii_isalnum(c); });
}

}  // namespace

Result<void> make_private_folder(const std::filesystem::path& folder) {
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) return fail_errno("cannot create folder", folder, errno);
  return {};
}

Result<void> replace_private_file(const std::filesystem::path& path, std::string_view content) {
  std::string temporary = path.string() + ".XXXXXX" + std::string(kTemporaryEnd);
  FileDescriptor file(g_mkstemp_full(temporary.data(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (file.get() < 0) return fail_errno("cannot create a temporary file for", path, errno);
  if (!write_all(file.get(), content) || ::fsync(file.get()) != 0 || !file.close()) {
    int code = errno;
    ::unlink(temporary.c_str());
    return fail_errno("cannot write", temporary, code);
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    int code = errno;
    ::unlink(temporary.c_str());
    return fail_errno("cannot replace", path, code);
  }
  std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() < 0 || ::fsync(directory.get()) != 0) return fail_errno("cannot flush folder", folder, errno);
  return {};
}

void remove_stale_temporaries(const std::filesystem::path& path) {
  std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  std::string name = path.filename().string();
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    if (!is_temporary_of(entry->path().filename().string(), name)) continue;
    // unlink() removes a link itself and fails on a folder.
    if (::unlink(entry->path().c_str()) != 0 && errno != EISDIR && errno != ENOENT)
      g_warning("cannot remove the stale temporary file %s: %s", entry->path().c_str(), std::strerror(errno));
  }
}

Result<std::optional<std::string>> read_file_if_present(const std::filesystem::path& path, std::uintmax_t max_bytes) {
  // Not blocking: a FIFO in its place must not hang the reader until a writer comes.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (file.get() < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return fail_errno("cannot open", path, errno);
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return fail_errno("cannot inspect", path, errno);
  if (!S_ISREG(info.st_mode)) return fail(path.string() + " is not a regular file");
  if (static_cast<std::uintmax_t>(info.st_size) > max_bytes)
    return fail(path.string() + " is larger than " + std::to_string(max_bytes) + " bytes");
  std::string content(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t filled = 0;
  while (filled < content.size()) {
    ssize_t got = ::read(file.get(), content.data() + filled, content.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail_errno("cannot read", path, errno);
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  content.resize(filled);
  return std::optional<std::string>(std::move(content));
}

}  // namespace weft::http
