#include "deep_link/command_line.hpp"

#include "weft/command_line.hpp"
#include "weft/utf8.hpp"

namespace weft::plugins::deep_link {

namespace {

std::vector<std::string> as_text(std::vector<std::string> args) {
  for (std::string& arg : args) arg = utf8_lossy(arg);
  return args;
}

}  // namespace

std::vector<std::string> split_command_line(std::string_view block) { return as_text(split_argument_block(block)); }

Result<std::vector<std::string>> own_command_line() {
  auto args = own_arguments();
  if (!args) return std::unexpected(args.error());
  return as_text(std::move(*args));
}

}  // namespace weft::plugins::deep_link
