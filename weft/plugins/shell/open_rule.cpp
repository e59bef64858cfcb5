#include "shell/open_rule.hpp"

#include <algorithm>
#include <array>

namespace weft::plugins::shell {

namespace {

bool is_word(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_control(unsigned char c) { return c < ' ' || c == 0x7f; }

}  // namespace

bool may_open(std::string_view address) {
  static constexpr std::array<std::string_view, 4> kBeginnings = {"mailto:", "tel:", "http://", "https://"};
  if (std::ranges::any_of(address, is_control)) return false;
  return std::ranges::any_of(kBeginnings, [&](std::string_view beginning) {
    // The beginning, one word character and at least one character more.
    return address.starts_with(beginning) && address.size() >= beginning.size() + 2 &&
           is_word(static_cast<unsigned char>(address[beginning.size()]));
  });
}

}  // namespace weft::plugins::shell
