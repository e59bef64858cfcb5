#pragma once
// The "deep-link" plug-in: links of the configured URL schemes that arrive on the command line.
//
// A launch whose command line holds exactly one argument after the program path, an absolute URL
// of one of the schemes of the settings {"desktop": {"schemes": [...]}}, carries a link: the first
// launch's own (read during set-up) and every later launch's that the single-instance plug-in hands
// over. The link becomes the current link and goes to every listener as the event kOpenUrlEvent
// with a one-element list of the URL.
//
// Commands: get_current -> list of the current links, or null; register / unregister /
// is_registered {scheme} -> make this program the user's handler of a scheme (see registration.hpp).
#include <memory>
#include <string>
#include <vector>

#include "weft/plugin.hpp"

namespace weft::plugins::deep_link {

inline constexpr const char* kOpenUrlEvent = "deep-link://new-url";

std::unique_ptr<Plugin> init();

// Applies the rule above to the command line of a later launch. Does nothing when no deep-link
// plug-in is set up in the application. Any thread.
void handle_later_launch(App& app, const std::vector<std::string>& args);

}  // namespace weft::plugins::deep_link
