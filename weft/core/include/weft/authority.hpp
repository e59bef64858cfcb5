#pragma once
// The command authority: admits or refuses every command a page sends.
// (Placeholder until the catalogue model lands: admits nothing.)
#include <optional>
#include <string_view>
#include <vector>

namespace weft {

// Who is calling: labels of the calling window and webview, and whether the calling frame's
// document was served from our own URL scheme.
struct Caller {
  std::string_view window_label;
  std::string_view webview_label;
  bool local = false;
  std::string_view url;
};

class Authority {
 public:
  Authority() = default;  // admits nothing
  bool admits(std::string_view, std::string_view, const Caller&) const { return false; }
};

}  // namespace weft
