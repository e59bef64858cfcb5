#pragma once
// The version that an update must exceed: the highest of the running program's version and every
// version that this program has installed, in this run or an earlier one. Without it, a program
// that installed 26.8.0 and still runs as 26.6.0 would take a genuine, signed 26.7.0 from the feed
// over the newer one.
//
// Installed versions are kept in a small file of the program's own data folder, written in one
// step (temporary file and rename). Installations run one at a time: within the process under a
// mutex, and between processes of the same user under a lock on that folder.
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>

#include "weft/config.hpp"
#include "weft/result.hpp"

namespace weft::updater {

class VersionFloor {
 public:
  // `folder` is the updater's folder in the program's data folder; made when first written.
  VersionFloor(SemVer running, std::filesystem::path folder);

  // The floor now, including what other runs recorded.
  SemVer current() const;
  // Fails when `offered` is not above the floor.
  Result<void> admits(const SemVer& offered) const;

  // Runs `install` for `offered` once no other installation runs and `offered` is still above the
  // floor; afterwards `offered` is the floor (recorded on disk as far as possible: the floor is
  // raised in memory even when the file cannot be written).
  Result<void> install_above(const SemVer& offered, const std::function<Result<void>()>& install);

 private:
  std::optional<SemVer> recorded() const;
  Result<void> record(const SemVer& installed) const;

  SemVer running_;
  std::filesystem::path folder_;
  std::mutex install_mutex_;         // held through an installation
  mutable std::mutex mutex_;         // guards installed_
  std::optional<SemVer> installed_;  // the highest version installed in this run
};

}  // namespace weft::updater
