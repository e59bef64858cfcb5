#pragma once

namespace weft {

// The version of the webview shell layer itself, as the shell-version query answers it.
inline constexpr const char* kVersion = "0.1.0";

}  // namespace weft
