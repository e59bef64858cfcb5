#pragma once
// This process's own command line, as the kernel keeps it.
#include <string>
#include <string_view>
#include <vector>

#include "weft/result.hpp"

namespace weft {

// Splits the kernel's NUL-separated argument block into arguments, program path first. Empty
// arguments are kept, and so are the bytes: a restart must hand back exactly what it was given.
std::vector<std::string> split_argument_block(std::string_view block);

// The whole command line of this process, read from /proc/self/cmdline.
Result<std::vector<std::string>> own_arguments();

}  // namespace weft
