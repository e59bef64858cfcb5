#pragma once
// Checks of a page's request to open a further window: its label and the page it loads.
#include <string>
#include <string_view>

#include "weft/result.hpp"

namespace weft {

// A label is a non-empty run of ASCII letters, digits and the characters "-", "/", ":" and "_".
Result<void> check_window_label(std::string_view label);

// The absolute address of a page of our own scheme, or an error for anything else. `origin` is the
// scheme's origin ("weft://localhost"). A relative path ("index.html", "/a/b.html?x") names a page
// there; an address already under "<origin>/" is kept; every other address (another scheme,
// another host, "//host/...") is refused.
Result<std::string> local_page_address(std::string_view url, std::string_view origin);

}  // namespace weft
