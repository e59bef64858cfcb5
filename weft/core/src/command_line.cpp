#include "weft/command_line.hpp"

#include <fstream>
#include <iterator>

namespace weft {

std::vector<std::string> split_argument_block(std::string_view block) {
  std::vector<std::string> args;
  // Every argument ends with a NUL; a block without the final one still ends its last argument.
  while (!block.empty()) {
    const std::size_t end = block.find('\0');
    args.emplace_back(block.substr(0, end));
    if (end == std::string_view::npos) break;
    block.remove_prefix(end + 1);
  }
  return args;
}

Result<std::vector<std::string>> own_arguments() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  if (!file) return fail("cannot read /proc/self/cmdline");
  const std::string block{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  return split_argument_block(block);
}

}  // namespace weft
