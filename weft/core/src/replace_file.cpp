#include "weft/replace_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "weft/file_descriptor.hpp"
#include "weft/held_temporary.hpp"

namespace weft {

namespace {

std::unexpected<Error> system_error(int error) { return fail(std::strerror(error)); }

constexpr std::size_t kTemporaryDigits = 16;

}  // namespace

TemporaryNames hidden_temporaries_of(const std::string& name) {
  return {
      .make = [name] { return "." + name + "." + random_hex(kTemporaryDigits) + ".tmp"; },
      .is_ours =
          [name](std::string_view entry) {
            const std::size_t prefix = name.size() + 2;
            if (entry.size() != prefix + kTemporaryDigits + 4 || !entry.starts_with('.') || !entry.ends_with(".tmp") ||
                entry.substr(1, name.size()) != name || entry[prefix - 1] != '.')
              return false;
            return std::ranges::all_of(entry.substr(prefix, kTemporaryDigits),
                                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
          },
  };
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

Result<void> replace_file_at(int folder, const std::string& name, mode_t mode,
                             const std::function<Result<void>(int out)>& fill, const TemporaryNames& temporaries) {
  // What killed writes of this file left behind; a write still under way holds its temporary locked.
  remove_stale_temporaries(folder, TemporaryKind::File, temporaries.is_ours);
  auto made = make_held_temporary(folder, TemporaryKind::File, temporaries.make, mode);
  if (!made) return std::unexpected(made.error());
  const std::string& temporary = made->name;
  const int out = made->locked.get();

  auto written = [&]() -> Result<void> {
    if (auto ok = fill(out); !ok) return ok;
    if (::fsync(out) != 0) return system_error(errno);
    if (::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) return system_error(errno);
    return {};
  }();
  if (!written) {
    ::unlinkat(folder, temporary.c_str(), 0);
    return written;
  }
  // The lock goes only once the temporary has its final name. The rename itself reaches the disk
  // with the folder.
  made->locked.close();
  if (FileDescriptor synced(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)); synced.get() >= 0) {
    ::fsync(synced.get());
  }
  return {};
}

Result<void> replace_file(const std::string& path, std::string_view content, mode_t mode,
                          const TemporaryNames& temporaries) {
  const std::size_t slash = path.rfind('/');
  const std::string folder_path = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  FileDescriptor folder(::open(folder_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return fail("cannot open " + folder_path + ": " + std::strerror(errno));
  return replace_file_at(
      folder.get(), name, mode,
      [&](int out) {
        return write_all(out, {reinterpret_cast<const std::uint8_t*>(content.data()), content.size()});
      },
      temporaries);
}

}  // namespace weft
