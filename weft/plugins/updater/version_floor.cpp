#include "updater/version_floor.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <fstream>
#include <system_error>

#include "fs/file_ops.hpp"
#include "weft/file_descriptor.hpp"

namespace weft::updater {

namespace {

constexpr const char* kFileName = "installed-version";

const SemVer& highest(const SemVer& a, const SemVer& b) { return a > b ? a : b; }

}  // namespace

VersionFloor::VersionFloor(SemVer running, std::filesystem::path folder)
    : running_(std::move(running)), folder_(std::move(folder)) {}

std::optional<SemVer> VersionFloor::recorded() const {
  if (folder_.empty()) return std::nullopt;
  std::ifstream file(folder_ / kFileName);
  std::string text;
  if (!std::getline(file, text)) return std::nullopt;
  auto version = SemVer::parse(text);
  if (!version) return std::nullopt;  // a damaged record raises nothing
  return *version;
}

SemVer VersionFloor::current() const {
  std::lock_guard lock(mutex_);
  SemVer floor = running_;
  if (installed_) floor = highest(floor, *installed_);
  if (auto stored = recorded()) floor = highest(floor, *stored);
  return floor;
}

Result<void> VersionFloor::admits(const SemVer& offered) const {
  const SemVer floor = current();
  if (offered > floor) return {};
  return fail("version " + offered.to_string() + " is not newer than version " + floor.to_string() +
              (floor == running_ ? ", which is running" : ", which is installed already"));
}

Result<void> VersionFloor::record(const SemVer& installed) const {
  if (folder_.empty()) return fail("the program has no data folder");
  std::error_code error;
  std::filesystem::create_directories(folder_, error);
  if (error) return fail("cannot make " + folder_.string() + ": " + error.message());
  const std::filesystem::path real = std::filesystem::canonical(folder_, error);
  if (error) return fail("cannot find " + folder_.string() + ": " + error.message());
  const std::string text = installed.to_string() + "\n";
  return plugins::fs::write_file_atomic(real / kFileName,
                                        {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, {});
}

Result<void> VersionFloor::install_above(const SemVer& offered, const std::function<Result<void>()>& install) {
  std::lock_guard one_here(install_mutex_);
  // And one among this user's processes: the lock on the folder goes with the descriptor.
  std::error_code ignored;
  if (!folder_.empty()) std::filesystem::create_directories(folder_, ignored);
  FileDescriptor folder(folder_.empty() ? -1 : ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() >= 0) {
    while (::flock(folder.get(), LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  if (auto above = admits(offered); !above) return above;
  if (auto done = install(); !done) return done;
  {
    std::lock_guard lock(mutex_);
    installed_ = installed_ ? highest(*installed_, offered) : offered;
  }
  (void)record(offered);  // the program is in place whether or not the record could be written
  return {};
}

}  // namespace weft::updater
