#pragma once
// Which addresses the shell plug-in hands to the system's default handler. No GLib here.
#include <string_view>

namespace weft::plugins::shell {

// The addresses that "open": true admits: mailto:, tel:, http:// and https:// followed by a word
// character and at least one more character, as the pattern
// ^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+ says. The pattern only fixes how an address begins;
// an address with a space or a control character anywhere is refused too, so that what reaches
// the handler is one plain address.
bool may_open(std::string_view address);

}  // namespace weft::plugins::shell
