#include "updater/trusted_comment.hpp"

#include <gtest/gtest.h>

namespace {

using weft::updater::check_trusted_comment;

TEST(TrustedComment, RequiresTheFileNameAndVersionOfThePackage) {
  const auto version = weft::SemVer::parse("27.0.0").value();
  const std::string file = "brenox-27.0.0-linux-x86_64.tar.gz";
  struct Case {
    std::string comment;
    std::string error;  // empty when accepted
  };
  const Case cases[] = {
      {"file:" + file + " version:27.0.0", ""},
      {"version:27.0.0 file:" + file, ""},
      {"timestamp:1797507639\tfile:" + file + "\thashed version:27.0.0", ""},
      {"file:other.tar.gz version:27.0.0", "the signature is for file \"other.tar.gz\", not \"" + file + "\""},
      {"file:" + file + ".x version:27.0.0", "the signature is for file \"" + file + ".x\""},
      {"file:" + file + " file:other version:27.0.0", "the signature is for file \"other\""},
      {"file:" + file + " version:26.6.0", "the signature is for version 26.6.0, not 27.0.0"},
      {"file:" + file + " version:27.0.0+other", "the signature is for version 27.0.0+other, not 27.0.0"},
      {"file:" + file + " version:27.0.0-rc.1", "the signature is for version 27.0.0-rc.1"},
      {"file:" + file + " version:27", "the signature names an invalid version: \"27\" is not a semantic version"},
      {"file:" + file, "the signature's trusted comment names no version (expected \"version:27.0.0\")"},
      {"xfile:" + file + " version:27.0.0",
       "the signature's trusted comment names no file (expected \"file:" + file + "\")"},
      {"", "the signature's trusted comment names no file"},
  };
  for (const auto& c : cases) {
    auto checked = check_trusted_comment(c.comment, file, version);
    if (c.error.empty()) {
      EXPECT_TRUE(checked) << c.comment << ": " << checked.error().message;
    } else {
      ASSERT_FALSE(checked) << c.comment;
      EXPECT_EQ(checked.error().message.substr(0, c.error.size()), c.error) << checked.error().message;
    }
  }
}

}  // namespace
