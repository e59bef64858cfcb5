#pragma once
// Test build only: lets end-to-end tests point the HTTP client at servers on this machine under the
// program's real host names. The shipped program has none of this and trusts the system's roots.
#ifdef WEFT_TEST_SEAMS
#include <filesystem>
#include <optional>

namespace weft::http::test_network {

// The certificate authority file named by WEFT_TEST_CA_FILE, trusted instead of the system's roots.
std::optional<std::filesystem::path> trusted_ca_file();

// When WEFT_TEST_RESOLVE_LOOPBACK=1, makes every host name of this process resolve to 127.0.0.1.
void resolve_hosts_to_loopback_if_asked();

}  // namespace weft::http::test_network
#endif
