#pragma once
// From an offered update to the installed program: the checks that tie a downloaded package to the
// feed's offer, then the installation.
#include <cstdint>
#include <filesystem>
#include <span>

#include "updater/feed.hpp"
#include "updater/minisign.hpp"
#include "weft/config.hpp"
#include "weft/result.hpp"

namespace weft::updater {

// Checks everything that can be checked before the download: the offered version must be greater than
// `running`, the signature must come from `key` with an intact trusted comment that names the package's
// file and version (see trusted_comment.hpp). Feed the downloaded bytes to the returned verifier and
// install only when its finish() succeeds.
Result<SignatureVerifier> start_update_verification(const Update& update, const PublicKey& key, const SemVer& running);

// Verifies a completely downloaded package of `update` and installs it over `target_executable`.
Result<void> install_update(const Update& update, const PublicKey& key, const SemVer& running,
                            std::span<const std::uint8_t> package, const std::filesystem::path& target_executable);

}  // namespace weft::updater
