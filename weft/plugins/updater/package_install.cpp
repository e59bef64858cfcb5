#include "updater/package_install.hpp"
#include "weft/file_descriptor.hpp"
#include "weft/held_temporary.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace weft::updater {
namespace fs = std::filesystem;

namespace {

std::string errno_text() { return std::generic_category().message(errno); }

// The staging folders of installations beside `target`: "." name ".update-" and six random
// characters (letters or digits, which also covers what mkdtemp(3) made in earlier versions).
constexpr std::string_view kStagingInfix = ".update-";
constexpr std::size_t kStagingSuffix = 6;

bool is_staging_of(std::string_view entry, const std::string& name) {
  const std::string prefix = "." + name + std::string(kStagingInfix);
  if (entry.size() != prefix.size() + kStagingSuffix || !entry.starts_with(prefix)) return false;
  return std::ranges::all_of(entry.substr(prefix.size()),
                             [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

std::string staging_name(const std::string& name) {
  return "." + name + std::string(kStagingInfix) + random_hex(kStagingSuffix);
}

void remove_stale_staging_in(int folder, const std::string& name) {
  remove_stale_temporaries(folder, TemporaryKind::Folder,
                           [&](std::string_view entry) { return is_staging_of(entry, name); });
}

// A staging folder beside the program, held locked while it exists and removed with everything
// left in it when the object goes. A killed installation leaves its folder unlocked, and the next
// one removes it.
class StagingDirectory {
 public:
  static Result<StagingDirectory> create_beside(const fs::path& target) {
    auto failed = [&](const std::string& why) {
      return fail("cannot create a staging directory beside " + target.string() + ": " + why);
    };
    FileDescriptor folder(::open(target.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) return failed(errno_text());
    const std::string name = target.filename().string();
    remove_stale_staging_in(folder.get(), name);
    auto made = make_held_temporary(
        folder.get(), TemporaryKind::Folder, [&] { return staging_name(name); }, 0700);
    if (!made) return failed(made.error().message);
    return StagingDirectory(target.parent_path() / made->name, std::move(made->locked));
  }
  StagingDirectory(StagingDirectory&& other) noexcept
      : path_(std::exchange(other.path_, {})), lock_(std::move(other.lock_)) {}
  StagingDirectory& operator=(StagingDirectory&&) = delete;
  ~StagingDirectory() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  StagingDirectory(fs::path path, FileDescriptor lock) : path_(std::move(path)), lock_(std::move(lock)) {}
  fs::path path_;
  FileDescriptor lock_;
};

Result<void> sync_directory(const fs::path& dir) {
  FileDescriptor fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0 || ::fsync(fd.get()) != 0) return fail("cannot flush " + dir.string() + ": " + errno_text());
  return {};
}

using ArchiveReader = std::unique_ptr<archive, decltype(&archive_read_free)>;

std::unexpected<Error> archive_failure(archive* reader) {
  const char* why = archive_error_string(reader);
  return fail(std::string("the package is not a readable tar.gz: ") + (why ? why : "unknown error"));
}

const char* refused_kind(archive_entry* entry) {
  if (archive_entry_hardlink(entry)) return "it is a hard link";
  switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
    case AE_IFDIR:
      return nullptr;
    case AE_IFLNK:
      return "it is a symbolic link";
    case AE_IFCHR:
    case AE_IFBLK:
      return "it is a device node";
    default:
      return "it is not a regular file or directory";
  }
}

// The entry's name without "." and empty components, or an error when the entry is not a regular file
// or directory with a relative name that stays inside the package.
Result<std::string> checked_entry_name(archive_entry* entry) {
  const char* raw = archive_entry_pathname(entry);
  if (!raw || !*raw) return fail("the package has an entry without a name");
  std::string_view name = raw;
  auto refuse = [&](const std::string& why) {
    return fail("package entry \"" + std::string(name) + "\" refused: " + why);
  };
  if (name.starts_with('/')) return refuse("its path is absolute");

  std::string normal;
  for (size_t start = 0; start <= name.size();) {
    size_t end = std::min(name.find('/', start), name.size());
    std::string_view part = name.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return refuse("its path leaves the package (\"..\")");
    if (!normal.empty()) normal += '/';
    normal += part;
  }
  if (const char* kind = refused_kind(entry)) return refuse(kind);
  return normal;
}

// Writes the current entry's data to a new file `path` with `mode`, and flushes it to disk.
Result<void> write_entry(archive* reader, const fs::path& path, mode_t mode) {
  FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.get() < 0) return fail("cannot create " + path.string() + ": " + errno_text());
  std::array<char, 64 * 1024> buffer;
  std::uint64_t total = 0;
  for (;;) {
    la_ssize_t got = archive_read_data(reader, buffer.data(), buffer.size());
    if (got < 0) return archive_failure(reader);
    if (got == 0) break;
    for (la_ssize_t done = 0; done < got;) {
      ssize_t wrote = ::write(fd.get(), buffer.data() + done, got - done);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote < 0) return fail("cannot write " + path.string() + ": " + errno_text());
      done += wrote;
    }
    total += got;
  }
  if (total == 0) return fail("the program file in the package is empty");
  if (::fchmod(fd.get(), mode) != 0 || ::fsync(fd.get()) != 0 || !fd.close())
    return fail("cannot finish " + path.string() + ": " + errno_text());
  return {};
}

// Checks every entry of the package and writes the top-level file `name` to `staged`.
Result<void> extract_executable(std::span<const std::uint8_t> tar_gz, const std::string& name, const fs::path& staged,
                                mode_t mode) {
  ArchiveReader reader(archive_read_new(), archive_read_free);
  if (!reader) return fail("cannot read the package: out of memory");
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  if (archive_read_open_memory(reader.get(), tar_gz.data(), tar_gz.size()) != ARCHIVE_OK)
    return archive_failure(reader.get());

  bool found = false;
  for (;;) {
    archive_entry* entry = nullptr;
    int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK) return archive_failure(reader.get());
    auto entry_name = checked_entry_name(entry);
    if (!entry_name) return std::unexpected(entry_name.error());

    if (*entry_name != name) {
      if (archive_read_data_skip(reader.get()) != ARCHIVE_OK) return archive_failure(reader.get());
      continue;
    }
    if (archive_entry_filetype(entry) != AE_IFREG) return fail("package entry \"" + name + "\" is not a regular file");
    if (found) return fail("the package holds \"" + name + "\" twice");
    found = true;
    if (auto written = write_entry(reader.get(), staged, mode); !written) return written;
  }
  if (!found) return fail("the package holds no program file \"" + name + "\" at its top level");
  return {};
}

}  // namespace

void remove_stale_staging(const fs::path& target_executable) {
  std::error_code ec;
  const fs::path target = fs::canonical(target_executable, ec);
  if (ec) return;
  FileDescriptor folder(::open(target.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() >= 0) remove_stale_staging_in(folder.get(), target.filename().string());
}

Result<void> install_package(std::span<const std::uint8_t> tar_gz, const fs::path& target_executable) {
  std::error_code ec;
  fs::path target = fs::canonical(target_executable, ec);
  if (ec) return fail("cannot find the program to replace, " + target_executable.string() + ": " + ec.message());
  struct stat info {};
  if (::stat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return fail("the program to replace, " + target.string() + ", is not a regular file");

  auto staging = StagingDirectory::create_beside(target);
  if (!staging) return std::unexpected(staging.error());
  fs::path staged = staging->path() / target.filename();
  if (auto extracted = extract_executable(tar_gz, target.filename().string(), staged, info.st_mode & 07777); !extracted)
    return extracted;
  if (auto synced = sync_directory(staging->path()); !synced) return synced;

  if (::rename(staged.c_str(), target.c_str()) != 0)
    return fail("cannot replace " + target.string() + ": " + errno_text());
  if (auto synced = sync_directory(target.parent_path()); !synced)
    return fail("the new program is in place, but " + synced.error().message);
  return {};
}

}  // namespace weft::updater
