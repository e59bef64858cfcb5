#include "http/private_file.hpp"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "weft/glib_ptr.hpp"
#include "weft/file_descriptor.hpp"

namespace weft::http {

namespace {

Result<void> fail_errno(std::string_view what, const std::filesystem::path& path, int code) {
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

}  // namespace

Result<void> make_private_folder(const std::filesystem::path& folder) {
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) return fail_errno("cannot create folder", folder, errno);
  return {};
}

Result<void> replace_private_file(const std::filesystem::path& path, std::string_view content) {
  std::filesystem::path temporary = path;
  temporary += ".tmp";
  FileDescriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (file.get() < 0) return fail_errno("cannot create", temporary, errno);
  // A temporary file left by an earlier run may carry another mode.
  if (::fchmod(file.get(), 0600) != 0 || !write_all(file.get(), content) || ::fsync(file.get()) != 0 || !file.close()) {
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

Result<std::optional<std::string>> read_file_if_present(const std::filesystem::path& path) {
  char* data = nullptr;
  gsize length = 0;
  GError* raw_error = nullptr;
  if (!g_file_get_contents(path.c_str(), &data, &length, &raw_error)) {
    GErrorPtr error(raw_error);
    if (g_error_matches(error.get(), G_FILE_ERROR, G_FILE_ERROR_NOENT)) return std::optional<std::string>();
    return fail(error->message);
  }
  GChars owned(data);
  return std::optional<std::string>(std::in_place, data, length);
}

}  // namespace weft::http
