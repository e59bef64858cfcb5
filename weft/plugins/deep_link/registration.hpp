#pragma once
// This program as the current user's handler of a URL scheme: a desktop entry
// "<identifier>-handler.desktop" in $XDG_DATA_HOME/applications that runs this executable with the
// link, the desktop database refreshed, and that entry made the scheme's default handler.
#include <string>
#include <string_view>

#include "weft/result.hpp"

namespace weft::plugins::deep_link {

struct HandlerIdentity {
  std::string identifier;  // reverse-domain application identifier
  std::string name;        // product name shown by the desktop
};

// The scheme must be a valid URL scheme in lower case. Safe to call from any thread.
Result<void> register_scheme(const HandlerIdentity& program, std::string_view scheme);
// Removes the scheme from the handler entry (and the entry once it handles nothing) and, when this
// program is the scheme's default handler, drops that default.
Result<void> unregister_scheme(const HandlerIdentity& program, std::string_view scheme);
// Whether the scheme's default handler is this program: its handler entry or its installed entry
// "<identifier>.desktop".
bool is_registered(const HandlerIdentity& program, std::string_view scheme);

}  // namespace weft::plugins::deep_link
