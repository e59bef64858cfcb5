#include "updater/update_install.hpp"

#include "updater/package_install.hpp"
#include "updater/trusted_comment.hpp"

namespace weft::updater {

Result<SignatureVerifier> start_update_verification(const Update& update, const PublicKey& key, const SemVer& running) {
  if (!(update.version > running))
    return fail("version " + update.version.to_string() + " is not newer than the running version " +
                running.to_string());
  auto verifier = SignatureVerifier::start(key, update.signature);
  if (!verifier) return verifier;
  if (auto checked = check_trusted_comment(update.signature.trusted_comment, update.file_name, update.version);
      !checked)
    return std::unexpected(checked.error());
  return verifier;
}

Result<void> install_update(const Update& update, const PublicKey& key, const SemVer& running,
                            std::span<const std::uint8_t> package, const std::filesystem::path& target_executable) {
  auto verifier = start_update_verification(update, key, running);
  if (!verifier) return std::unexpected(verifier.error());
  verifier->update(package);
  if (auto verified = verifier->finish(); !verified) return verified;
  return install_package(package, target_executable);
}

}  // namespace weft::updater
