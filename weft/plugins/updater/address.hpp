#pragma once
// Addresses the updater downloads from: the feed endpoints and the package addresses in the feed.
#include <string_view>

#include "weft/result.hpp"

namespace weft::updater {

// Accepts absolute https addresses with a host: https keeps the feed's contents and the user's update
// checks private, and the packages are signed besides. The test build also accepts plain http to this
// machine ("localhost", "127.0.0.1", "[::1]") for local test servers.
Result<void> check_download_address(std::string_view url);

// The last segment of the address's path, without query or fragment ("" when the path ends in "/").
std::string_view file_name_of(std::string_view url);

}  // namespace weft::updater
