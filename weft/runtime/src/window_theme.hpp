#pragma once
// The desktop's theme as pages see it: "light" or "dark".
#include <string>

namespace weft {

// Dark when GTK is asked to prefer dark variants or its theme is a dark one ("Adwaita-dark",
// "Breeze:dark").
std::string desktop_theme();

}  // namespace weft
