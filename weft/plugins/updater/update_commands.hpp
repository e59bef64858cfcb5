#pragma once
// The commands of the "updater" family, as pages call them:
//   check {}                         -> null when the feed offers nothing newer than the version floor
//                                       (the running version and every version installed, see
//                                       version_floor.hpp), else
//                                       {rid, version, currentVersion, notes, date}; the update is
//                                       held under the resource id `rid` until the page closes it
//   download {rid}                   -> null once the package is downloaded and its signature holds;
//                                       meanwhile "updater://progress" {rid, downloaded, total} goes to
//                                       the calling webview (total null when the server names none)
//   install {rid}                    -> null once the downloaded package replaced the program
//   download_and_install {rid}       -> both
// Whatever fails installs nothing and answers why. The page restarts the program afterwards.
#include "updater/settings.hpp"
#include "weft/app.hpp"

namespace weft::updater {

void register_update_commands(App& app, UpdaterSettings settings);

}  // namespace weft::updater
