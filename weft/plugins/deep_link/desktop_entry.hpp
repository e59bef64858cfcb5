#pragma once
// Text rules of desktop entries that the scheme registration writes.
#include <string>
#include <string_view>
#include <vector>

namespace weft::plugins::deep_link {

// A program path as one argument of a desktop entry's Exec key: '%' doubled so that no field code
// is read from it, and double-quoted with '"', '`', '$' and '\' escaped only when it holds a
// reserved character (simple launchers such as xdg-open take the first word unquoted). The key
// file's own escaping is applied when the value is written.
std::string exec_argument(std::string_view path);

// The MIME type under which the desktop names the handler of a URL scheme.
std::string scheme_mime_type(std::string_view scheme);

// The MimeType list with the scheme's type added (once) or removed; other types are kept in order.
std::vector<std::string> with_scheme(std::vector<std::string> types, std::string_view scheme);
std::vector<std::string> without_scheme(std::vector<std::string> types, std::string_view scheme);

}  // namespace weft::plugins::deep_link
