#pragma once
// Parser of the user-dirs.dirs file that names the user's desktop, documents, downloads, ...
// folders. The file is a shell fragment of lines XDG_<NAME>_DIR="value", where the value is
// either an absolute path or "$HOME/..." ("${HOME}" too); '#' starts a comment line.
#include <map>
#include <string>
#include <string_view>

namespace weft {

// Maps each valid entry's NAME ("DOWNLOAD", "MUSIC", ...) to its absolute, normalised folder; a
// later line wins over an earlier one. `home` is the absolute home folder used for "$HOME".
// Lines that do not parse, name another variable or give a relative path are skipped. An entry
// whose folder is the home folder itself is how the user switches that folder off: it is left out.
std::map<std::string, std::string, std::less<>> parse_user_dirs(std::string_view text, std::string_view home);

}  // namespace weft
