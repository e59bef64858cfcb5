#pragma once
// The program's capability as written (context/capability.json.in, configured with the build's
// hosts). Read by the build step that resolves it (resolve_grants), and by tests and benchmarks;
// the program itself carries only the resolved command set (brenox::resolved_command_set).
#include <string>

#include "weft/capability.hpp"

namespace brenox {

// Reads and checks a capability file.
weft::Result<weft::Capability> read_capability(const std::string& path);

// The capability file of this build.
weft::Result<weft::Capability> program_capability();

}  // namespace brenox
