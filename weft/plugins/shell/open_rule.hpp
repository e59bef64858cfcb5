#pragma once
// Which addresses the shell plug-in hands to the system's default handler. No GLib here.
#include <string_view>

namespace weft::plugins::shell {

// The addresses that "open": true admits: mailto:, tel:, http:// and https:// followed by a word
// character (ASCII letter, digit or "_") and at least one more character, as the pattern
// ^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+ says. The pattern only fixes how an address begins.
// Spaces are fine anywhere after that ("tel:0400 123 456"): the handler is started directly with
// the address as one argument, never through a shell. A control character anywhere is refused, so
// that what reaches the handler is one line. Decided by one scan of the address, whatever its length.
bool may_open(std::string_view address);

}  // namespace weft::plugins::shell
