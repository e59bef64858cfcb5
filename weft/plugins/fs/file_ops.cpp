#include "fs/file_ops.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "weft/replace_file.hpp"
#include "weft/utf8.hpp"

namespace weft::plugins::fs {

namespace {

std::unexpected<Error> system_error(int error) { return fail(std::strerror(error)); }

constexpr std::size_t kChunk = 64 * 1024;

template <class T>
using Sys = std::expected<T, int>;  // or errno

// The reason a descriptor was not opened: a link where a folder or file was expected reads as a link.
int open_error(int folder, const std::string& name) {
  const int error = errno;
  struct stat status {};
  if (error == ENOTDIR && ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode))
    return ELOOP;
  return error;
}

// Opens the folder `path` by walking down from "/" one name at a time, following no link. A
// canonical path holds none, so a link met on the way was put there after the check and is
// refused, whichever component it replaced. With `create_mode`, missing folders are made.
Sys<Fd> walk_to_folder(std::string_view path, std::optional<mode_t> create_mode) {
  Fd folder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return std::unexpected(errno);
  for (std::size_t start = 0; start < path.size();) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string name(path.substr(start, end - start));
    start = end + 1;
    if (name.empty() || name == ".") continue;
    if (name == "..") return std::unexpected(EINVAL);  // never in a canonical path
    auto step = [&] { return Fd(::openat(folder.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)); };
    Fd next = step();
    if (next.get() < 0 && errno == ENOENT && create_mode) {
      if (::mkdirat(folder.get(), name.c_str(), *create_mode) != 0 && errno != EEXIST) return std::unexpected(errno);
      next = step();
    }
    if (next.get() < 0) {
      const int error = open_error(folder.get(), name);
      return std::unexpected(create_mode && error == ENOTDIR ? EEXIST : error);
    }
    folder = std::move(next);
  }
  return folder;
}

// Where a path is: its folder, reached as above, and its last name ("." for the root).
struct Place {
  Fd folder;
  std::string name;
};

Sys<Place> locate(const std::string& path) {
  std::string_view trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
  const std::size_t slash = trimmed.rfind('/');
  std::string name(slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1));
  if (name.empty() || name == "/") name.assign(1, '.');  // GCC 12 warns falsely of an overlap on = "."
  if (name == "..") return std::unexpected(EINVAL);
  auto folder = walk_to_folder(slash == std::string_view::npos ? "" : trimmed.substr(0, slash), std::nullopt);
  if (!folder) return std::unexpected(folder.error());
  return Place{std::move(*folder), std::move(name)};
}

Sys<Fd> open_at(const Place& place, int flags, mode_t mode = 0) {
  Fd fd(::openat(place.folder.get(), place.name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode));
  if (fd.get() < 0) return std::unexpected(open_error(place.folder.get(), place.name));
  return fd;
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
  if (create_new)
    flags |= O_CREAT | O_EXCL;
  else {
    if (create) flags |= O_CREAT;
    if (truncate) flags |= O_TRUNC;
  }
  return flags;
}

Result<Fd> open_file(const std::string& path, const OpenOptions& options) {
  auto place = locate(path);
  if (!place) return system_error(place.error());
  auto fd = open_at(*place, options.flags(), options.mode);
  if (!fd) return system_error(fd.error());
  return std::move(*fd);
}

Result<bool> exists(const std::string& path) {
  auto place = locate(path);
  struct stat status {};
  if (place && ::fstatat(place->folder.get(), place->name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) return true;
  const int error = place ? errno : place.error();
  if (error == ENOENT || error == ENOTDIR) return false;
  return system_error(error);
}

Result<void> make_directory(const std::string& path, bool recursive, mode_t mode) {
  if (recursive) {
    auto made = walk_to_folder(path, mode);
    if (!made) return system_error(made.error());
    return {};
  }
  auto place = locate(path);
  if (!place) return system_error(place.error());
  if (::mkdirat(place->folder.get(), place->name.c_str(), mode) != 0) return system_error(errno);
  return {};
}

Result<std::vector<DirEntry>> read_dir(const std::string& path) {
  auto place = locate(path);
  if (!place) return system_error(place.error());
  auto opened = open_at(*place, O_RDONLY | O_DIRECTORY);
  if (!opened) return system_error(opened.error());
  const int fd = opened->release();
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

Result<void> write_file_atomic(const std::string& path, std::span<const std::uint8_t> data, WriteFileOptions options) {
  auto place = locate(path);
  if (!place) return system_error(place.error());
  const int folder = place->folder.get();
  const std::string& name = place->name;
  struct stat current {};
  const bool replaces = ::fstatat(folder, name.c_str(), &current, AT_SYMLINK_NOFOLLOW) == 0;
  if (!replaces && errno != ENOENT) return system_error(errno);
  if (replaces && S_ISLNK(current.st_mode)) return system_error(ELOOP);
  if (replaces && !S_ISREG(current.st_mode))
    return fail(S_ISDIR(current.st_mode) ? std::strerror(EISDIR) : "not a regular file");
  if (!replaces && !options.create) return system_error(ENOENT);

  return replace_file_at(
      folder, name, 0666,
      [&](int out) -> Result<void> {
        if (replaces && options.append) {
          auto old = open_at(*place, O_RDONLY);
          if (!old) return system_error(old.error());
          if (auto copied = copy_content(old->get(), out); !copied) return copied;
        }
        if (auto ok = write_all(out, data); !ok) return ok;
        if (replaces && ::fchmod(out, current.st_mode & 07777) != 0) return system_error(errno);
        return {};
      },
      hidden_temporaries_of(name));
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
