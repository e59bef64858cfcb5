#include "weft/held_temporary.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace weft {

namespace {

constexpr int kAttempts = 16;

int open_flags(TemporaryKind kind) {
  return kind == TemporaryKind::File ? O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC
                                     : O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
}

// Whether `name` in `folder` is still the object that `fd` has open.
bool still_there(int folder, const std::string& name, int fd) {
  struct stat at_name {
  }, opened{};
  return ::fstatat(folder, name.c_str(), &at_name, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &opened) == 0 &&
         at_name.st_dev == opened.st_dev && at_name.st_ino == opened.st_ino;
}

// The names in a folder that `wanted` accepts, never "." or "..".
std::vector<std::string> names_in(int folder, const std::function<bool(std::string_view)>& wanted) {
  std::vector<std::string> names;
  const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return names;
  DIR* dir = ::fdopendir(listed);
  if (dir == nullptr) {
    ::close(listed);
    return names;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != ".." && wanted(name)) names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

// Removes what a folder holds, without following links; best effort.
void remove_contents(int folder) {
  for (const std::string& name : names_in(folder, [](std::string_view) { return true; })) {
    if (::unlinkat(folder, name.c_str(), 0) == 0 || (errno != EISDIR && errno != EPERM)) continue;
    FileDescriptor inner(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (inner.get() < 0) continue;
    remove_contents(inner.get());
    ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
  }
}

}  // namespace

std::string random_hex(std::size_t count) {
  std::vector<unsigned char> random((count + 1) / 2);
  for (std::size_t got = 0; got < random.size();) {
    const ssize_t n = ::getrandom(random.data() + got, random.size() - got, 0);
    if (n < 0 && errno != EINTR) break;  // the names are then less random; a taken one is skipped
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char byte : random) {
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
  }
  out.resize(count);
  return out;
}

Result<HeldTemporary> make_held_temporary(int folder, TemporaryKind kind, const std::function<std::string()>& make_name,
                                          mode_t mode) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    HeldTemporary made{make_name(), FileDescriptor()};
    if (kind == TemporaryKind::File) {
      made.locked = FileDescriptor(
          ::openat(folder, made.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
      if (made.locked.get() < 0 && errno == EEXIST) continue;
    } else {
      if (::mkdirat(folder, made.name.c_str(), mode) != 0) {
        if (errno == EEXIST) continue;
        return fail(std::strerror(errno));
      }
      made.locked = FileDescriptor(::openat(folder, made.name.c_str(), open_flags(kind)));
      if (made.locked.get() < 0 && (errno == ENOENT || errno == ENOTDIR)) continue;  // removed meanwhile
    }
    if (made.locked.get() < 0) return fail(std::strerror(errno));
    while (::flock(made.locked.get(), LOCK_EX) != 0) {
      if (errno != EINTR) return fail(std::strerror(errno));
    }
    if (still_there(folder, made.name, made.locked.get())) return made;
  }
  return fail("cannot make a temporary: every name tried was taken");
}

void remove_stale_temporaries(int folder, TemporaryKind kind, const std::function<bool(std::string_view)>& is_ours) {
  const std::vector<std::string> names = names_in(folder, is_ours);
  for (const std::string& name : names) {
    FileDescriptor entry(::openat(folder, name.c_str(), open_flags(kind)));
    struct stat status {};
    if (entry.get() < 0 || ::fstat(entry.get(), &status) != 0) continue;
    if (kind == TemporaryKind::File ? !S_ISREG(status.st_mode) : !S_ISDIR(status.st_mode)) continue;
    if (::flock(entry.get(), LOCK_EX | LOCK_NB) != 0) continue;  // its maker is alive
    if (!still_there(folder, name, entry.get())) continue;
    if (kind == TemporaryKind::Folder) {
      remove_contents(entry.get());
      ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
    } else {
      ::unlinkat(folder, name.c_str(), 0);
    }
  }
}

}  // namespace weft
