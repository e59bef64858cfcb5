#include "fs/file_ops.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "weft/utf8.hpp"

namespace weft::plugins::fs {

namespace {

std::unexpected<Error> system_error(int error) { return fail(std::strerror(error)); }

constexpr std::size_t kChunk = 64 * 1024;

std::string parent_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// A name for a temporary file beside `path` that no one else will guess.
std::string temporary_name(const std::string& path) {
  std::array<std::uint8_t, 8> random{};
  if (::getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size())) {
    for (auto& byte : random) byte = static_cast<std::uint8_t>(std::rand());
  }
  char suffix[2 * random.size() + 1];
  for (std::size_t i = 0; i < random.size(); ++i) std::snprintf(suffix + 2 * i, 3, "%02x", random[i]);
  return parent_of(path) + "/." + name_of(path) + "." + suffix + ".tmp";
}

Result<void> copy_content(int from, int to) {
  std::vector<std::uint8_t> buffer(kChunk);
  for (;;) {
    const ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return system_error(errno);
    if (got == 0) return {};
    if (auto ok = write_all(to, {buffer.data(), static_cast<std::size_t>(got)}); !ok) return ok;
  }
}

bool get_bool(const Json& options, const char* key) {
  auto found = options.find(key);
  return found != options.end() && found->is_boolean() && found->get<bool>();
}

}  // namespace

Result<OpenOptions> OpenOptions::from_json(const Json& options) {
  OpenOptions out;
  if (options.is_null() || (options.is_object() && options.empty())) {
    out.read = true;
    return out;
  }
  if (!options.is_object()) return fail("the open options are not an object");
  out.read = get_bool(options, "read");
  out.write = get_bool(options, "write");
  out.append = get_bool(options, "append");
  out.truncate = get_bool(options, "truncate");
  out.create = get_bool(options, "create");
  out.create_new = get_bool(options, "createNew");
  if (auto mode = options.find("mode"); mode != options.end() && !mode->is_null()) {
    if (!mode->is_number_unsigned() || mode->get<std::uint64_t>() > 07777) return fail("mode must be 0 to 0o7777");
    out.mode = static_cast<mode_t>(mode->get<std::uint64_t>());
  }
  if (!out.read && !out.write && !out.append) return fail("open needs read, write or append");
  if (out.truncate && !out.write) return fail("truncate needs write");
  if (out.truncate && out.append) return fail("truncate and append exclude each other");
  if ((out.create || out.create_new) && !out.write && !out.append) return fail("create needs write or append");
  return out;
}

int OpenOptions::flags() const {
  int flags = O_CLOEXEC | O_NOFOLLOW;
  const bool writes = write || append;
  flags |= read && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY;
  if (append) flags |= O_APPEND;
  if (create_new) flags |= O_CREAT | O_EXCL;
  else {
    if (create) flags |= O_CREAT;
    if (truncate) flags |= O_TRUNC;
  }
  return flags;
}

Result<Fd> open_file(const std::string& path, const OpenOptions& options) {
  const int fd = ::open(path.c_str(), options.flags(), options.mode);
  if (fd < 0) return system_error(errno);
  return Fd(fd);
}

Result<void> write_all(int fd, std::span<const std::uint8_t> data) {
  while (!data.empty()) {
    const ssize_t wrote = ::write(fd, data.data(), data.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return system_error(errno);
    data = data.subspan(static_cast<std::size_t>(wrote));
  }
  return {};
}

Result<bool> exists(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0) return true;
  if (errno == ENOENT || errno == ENOTDIR) return false;
  return system_error(errno);
}

Result<void> make_directory(const std::string& path, bool recursive, mode_t mode) {
  if (::mkdir(path.c_str(), mode) == 0) return {};
  const int error = errno;
  struct stat status {};
  if (error == EEXIST && recursive && ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return {};
  if (error != ENOENT || !recursive || path == "/") return system_error(error);
  if (auto parent = make_directory(parent_of(path), true, mode); !parent) return parent;
  if (::mkdir(path.c_str(), mode) == 0 || errno == EEXIST) return {};
  return system_error(errno);
}

Result<std::vector<DirEntry>> read_dir(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return system_error(errno);
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    const int error = errno;
    ::close(fd);
    return system_error(error);
  }
  std::vector<DirEntry> entries;
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat status {};
    if (::fstatat(fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
    entries.push_back(DirEntry{.name = utf8_lossy(name),
                               .is_directory = S_ISDIR(status.st_mode),
                               .is_file = S_ISREG(status.st_mode),
                               .is_symlink = S_ISLNK(status.st_mode)});
    errno = 0;
  }
  const int error = errno;
  ::closedir(dir);
  if (error != 0) return system_error(error);
  std::ranges::sort(entries, {}, &DirEntry::name);
  return entries;
}

Result<std::vector<std::uint8_t>> read_file(const std::string& path) {
  auto fd = open_file(path, OpenOptions{.read = true});
  if (!fd) return std::unexpected(fd.error());
  struct stat status {};
  if (::fstat(fd->get(), &status) == 0 && S_ISDIR(status.st_mode)) return system_error(EISDIR);
  std::vector<std::uint8_t> content;
  if (status.st_size > 0) content.reserve(static_cast<std::size_t>(status.st_size));
  std::array<std::uint8_t, kChunk> buffer;
  for (;;) {
    const ssize_t got = ::read(fd->get(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return system_error(errno);
    if (got == 0) return content;
    content.insert(content.end(), buffer.begin(), buffer.begin() + got);
  }
}

Result<void> write_file_atomic(const std::string& path, std::span<const std::uint8_t> data,
                               WriteFileOptions options) {
  struct stat current {};
  const bool replaces = ::stat(path.c_str(), &current) == 0;
  if (!replaces && errno != ENOENT) return system_error(errno);
  if (replaces && !S_ISREG(current.st_mode)) return fail(S_ISDIR(current.st_mode) ? std::strerror(EISDIR) : "not a regular file");
  if (!replaces && !options.create) return system_error(ENOENT);

  std::string temporary;
  Fd out;
  for (int attempt = 0; attempt < 8 && out.get() < 0; ++attempt) {
    temporary = temporary_name(path);
    out = Fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (out.get() < 0 && errno != EEXIST) return system_error(errno);
  }
  if (out.get() < 0) return system_error(EEXIST);

  auto written = [&]() -> Result<void> {
    if (replaces && options.append) {
      auto old = open_file(path, OpenOptions{.read = true});
      if (!old) return std::unexpected(old.error());
      if (auto copied = copy_content(old->get(), out.get()); !copied) return copied;
    }
    if (auto ok = write_all(out.get(), data); !ok) return ok;
    if (replaces && ::fchmod(out.get(), current.st_mode & 07777) != 0) return system_error(errno);
    if (::fsync(out.get()) != 0) return system_error(errno);
    if (::close(out.release()) != 0) return system_error(errno);
    if (::rename(temporary.c_str(), path.c_str()) != 0) return system_error(errno);
    return {};
  }();
  if (!written) {
    ::unlink(temporary.c_str());
    return written;
  }
  // The rename itself reaches the disk with the folder.
  if (Fd folder(::open(parent_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); folder.get() >= 0)
    ::fsync(folder.get());
  return {};
}

Result<std::optional<std::string>> LineReader::next() {
  for (;;) {
    const auto begin = buffer_.begin() + static_cast<std::ptrdiff_t>(start_);
    const auto newline = std::find(begin, buffer_.end(), '\n');
    if (newline != buffer_.end() || (at_end_ && begin != buffer_.end())) {
      auto end = newline;
      if (end != begin && *(end - 1) == '\r') --end;
      std::string line = utf8_lossy(std::string_view(&*begin, static_cast<std::size_t>(end - begin)));
      start_ = newline == buffer_.end() ? buffer_.size() : static_cast<std::size_t>(newline - buffer_.begin()) + 1;
      return line;
    }
    if (at_end_) return std::nullopt;
    // Keep only the unfinished line, then read more.
    buffer_.erase(buffer_.begin(), begin);
    start_ = 0;
    const std::size_t kept = buffer_.size();
    buffer_.resize(kept + kChunk);
    ssize_t got;
    do got = ::read(fd_.get(), buffer_.data() + kept, kChunk);
    while (got < 0 && errno == EINTR);
    if (got < 0) {
      const int error = errno;
      buffer_.resize(kept);
      return system_error(error);
    }
    buffer_.resize(kept + static_cast<std::size_t>(got));
    if (got == 0) at_end_ = true;
  }
}

}  // namespace weft::plugins::fs
