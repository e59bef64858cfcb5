#include "updater/settings.hpp"

#include "updater/address.hpp"

namespace weft::updater {

Result<UpdaterSettings> UpdaterSettings::from_json(const Json* settings) {
  auto invalid = [](const std::string& why) { return fail("updater settings: " + why); };
  if (!settings || !settings->is_object()) return invalid("missing");

  UpdaterSettings result;
  auto endpoints = settings->find("endpoints");
  if (endpoints == settings->end() || !endpoints->is_array() || endpoints->empty())
    return invalid("\"endpoints\" must be a non-empty list of addresses");
  for (const auto& endpoint : *endpoints) {
    if (!endpoint.is_string()) return invalid("\"endpoints\" must be a non-empty list of addresses");
    if (auto checked = check_download_address(endpoint.get<std::string>()); !checked)
      return invalid(checked.error().message);
    result.endpoints.push_back(endpoint.get<std::string>());
  }

  auto pubkey = settings->find("pubkey");
  if (pubkey == settings->end() || !pubkey->is_string()) return invalid("\"pubkey\" must be a text");
  auto key = PublicKey::from_base64_file(pubkey->get<std::string>());
  if (!key) return invalid(key.error().message);
  result.public_key = *key;
  return result;
}

}  // namespace weft::updater
