#pragma once
// The updater's entry in the plug-in settings:
//   {"endpoints": ["https://<host>/api/desktop-updates/latest.json"],
//    "pubkey": "<Base64 of the two-line minisign public key file>"}
#include <string>
#include <vector>

#include "updater/minisign.hpp"
#include "weft/json.hpp"
#include "weft/result.hpp"

namespace weft::updater {

struct UpdaterSettings {
  std::vector<std::string> endpoints;  // feed addresses, tried in order
  PublicKey public_key;

  // `settings` is the plug-in's entry, or null when the configuration has none.
  static Result<UpdaterSettings> from_json(const Json* settings);
};

}  // namespace weft::updater
