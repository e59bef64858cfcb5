// The command line as bytes, which a restart hands back unchanged.
#include <gtest/gtest.h>

#include "weft/command_line.hpp"

namespace weft {
namespace {

using namespace std::string_view_literals;

TEST(ArgumentBlock, KeepsTheBytesAsTheyAre) {
  EXPECT_EQ(split_argument_block("brenox\0caf\xe9\0\0"sv), (std::vector<std::string>{"brenox", "caf\xe9", ""}));
}

}  // namespace
}  // namespace weft
