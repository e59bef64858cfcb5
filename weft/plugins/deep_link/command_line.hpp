#pragma once
// This process's own command line as text, as later launches hand it over and as links arrive in
// it (weft/command_line.hpp reads it).
#include <string>
#include <string_view>
#include <vector>

#include "weft/result.hpp"

namespace weft::plugins::deep_link {

// Splits the kernel's NUL-separated argument block into arguments, program path first. Empty
// arguments are kept; bytes that are not UTF-8 become U+FFFD, since the arguments travel as text.
std::vector<std::string> split_command_line(std::string_view block);

// The whole command line of this process, as text.
Result<std::vector<std::string>> own_command_line();

}  // namespace weft::plugins::deep_link
