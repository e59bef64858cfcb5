#pragma once
// Glob matching for the command authority and the plug-ins that check scopes. Neither function
// allocates; both take the whole text (a glob matches the full label or path, not a part of it).
#include <string_view>

namespace weft {

// Label glob (window and webview labels): "*" stands for any run of characters, including none;
// every other character stands for itself, case counting.
//   glob_match_label("window-*", "window-")        -> true
//   glob_match_label("window-*", "windows-1")      -> false
bool glob_match_label(std::string_view pattern, std::string_view label);

// Path glob with a literal separator, for file-system scopes. Pattern and path are split at "/"
// into components:
//   - a component that is exactly "**" stands for any number of whole components, none included,
//     so "/a/**" reaches "/a" and everything below it at any depth;
//   - in any other component "*" stands for any run of characters within that one component
//     ("*" never spans a "/"), and every other character stands for itself, case counting.
//   glob_match_path("/d/*", "/d/x")      -> true     glob_match_path("/d/*", "/d/x/y")  -> false
//   glob_match_path("/d/**", "/d/x/y")   -> true     glob_match_path("/d", "/d/x")      -> false
// Give it absolute, normalised paths (no ".", "..", repeated or trailing "/"): the function
// compares text and does not resolve, so "/d/*" would match "/d/..".
bool glob_match_path(std::string_view pattern, std::string_view path);

}  // namespace weft
