// The command line as the kernel hands it over.
#include <gtest/gtest.h>

#include "deep_link/command_line.hpp"

namespace weft::plugins::deep_link {
namespace {

using namespace std::string_view_literals;

TEST(CommandLine, SplitsAtNulKeepingEmptyArgumentsAndRepairingBytes) {
  struct Case {
    std::string_view block;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"/usr/bin/brenox\0"sv, {"/usr/bin/brenox"}},
      {"brenox\0brenox://a b\0--x\0"sv, {"brenox", "brenox://a b", "--x"}},
      {"brenox\0\0last\0"sv, {"brenox", "", "last"}},
      {"brenox\0no-final-nul"sv, {"brenox", "no-final-nul"}},
      {"brenox\0caf\xe9\0"sv, {"brenox", "caf\xef\xbf\xbd"}},
      {""sv, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_command_line(c.block), c.args);
}

TEST(CommandLine, OwnCommandLineStartsWithTheProgram) {
  auto args = own_command_line();
  ASSERT_TRUE(args);
  ASSERT_FALSE(args->empty());
  EXPECT_TRUE(args->front().ends_with("unit_deep_link")) << args->front();
}

}  // namespace
}  // namespace weft::plugins::deep_link
