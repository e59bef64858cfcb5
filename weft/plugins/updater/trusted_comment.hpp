#pragma once
// What the updater requires of the trusted comment of a package's signature.
//
// The trusted comment is covered by the global signature, so it is the only place where the signer can
// bind a signature to one package. The feed itself is not signed: without this binding, whoever controls
// the feed could offer an old, genuinely signed package as a new version (a rollback to a version with
// known faults) or the package of another platform. The comment is a list of "key:value" fields
// separated by spaces or tabs, and it must carry both
//   file:<the package's file name>     (the last segment of the package address)
//   version:<the feed's version>       (the same semantic version, build metadata included)
// e.g. the packaging step signs with
//   minisign -S -s key -m brenox-27.0.0-linux-x86_64.tar.gz -t "file:brenox-27.0.0-linux-x86_64.tar.gz version:27.0.0"
// Other fields (minisign's default "timestamp:..." and "hashed") are allowed and ignored; a field that
// appears twice must match both times.
#include <string_view>

#include "weft/config.hpp"
#include "weft/result.hpp"

namespace weft::updater {

Result<void> check_trusted_comment(std::string_view comment, std::string_view file_name, const SemVer& version);

}  // namespace weft::updater
