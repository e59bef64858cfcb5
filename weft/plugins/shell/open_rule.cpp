#include "shell/open_rule.hpp"

#include <algorithm>
#include <regex>

namespace weft::plugins::shell {

bool may_open(std::string_view address) {
  static const std::regex pattern(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
  const bool plain = std::ranges::none_of(address, [](unsigned char c) { return c <= ' ' || c == 0x7f; });
  return plain && std::regex_search(address.begin(), address.end(), pattern);
}

}  // namespace weft::plugins::shell
