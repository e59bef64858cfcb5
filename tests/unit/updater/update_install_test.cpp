#include "updater/update_install.hpp"

#include <gtest/gtest.h>

#include "updater_test_support.hpp"
#include "weft/json.hpp"

namespace {

namespace fs = std::filesystem;
using namespace updater_test;
using weft::SemVer;
using weft::updater::install_update;
using weft::updater::PublicKey;
using weft::updater::Update;
using weft::updater::UpdateFeed;

constexpr std::string_view kOldProgram = "old program\n";
constexpr std::string_view kNewProgram =
    "\x7f"
    "ELF new program\n";
constexpr const char* kFileName = "brenox-27.0.0-linux-x86_64.tar.gz";

// The whole path from a published feed to the installed program, with a package signed by minisign.
class UpdateInstall : public WithMinisign {
 protected:
  void SetUp() override {
    WithMinisign::SetUp();
    if (IsSkipped()) return;
    package_ = make_tar_gz({{"brenox", TarEntry::Kind::file, std::string(kNewProgram)}});
    write_file(package_path_, std::string(package_.begin(), package_.end()));
    write_file(target_, kOldProgram);
  }

  // The update that a feed announcing `feed_version` offers, with the package signed under `comment`.
  Update offered(const std::string& feed_version, const std::optional<std::string>& comment) const {
    weft::Json feed{{"version", feed_version},
                    {"platforms",
                     {{"linux-x86_64",
                       {{"url", std::string("https://app.example.com/dl/") + kFileName},
                        {"signature", base64(trusted_key().sign(package_path_, comment))}}}}}};
    auto parsed = UpdateFeed::parse(feed.dump());
    EXPECT_TRUE(parsed) << parsed.error().message;
    auto update = weft::updater::find_update(*parsed, running_, "linux-x86_64");
    EXPECT_TRUE(update && update->has_value());
    return **update;
  }

  PublicKey key() const { return PublicKey::from_file_text(trusted_key().public_key_file()).value(); }

  TempDir dir_;
  fs::path package_path_ = dir_.path() / kFileName;
  fs::path target_ = dir_.path() / "brenox";
  std::vector<std::uint8_t> package_;
  SemVer running_ = SemVer::parse("26.6.0").value();
};

TEST_F(UpdateInstall, InstallsASignedPackageOfANewerVersion) {
  auto update = offered("27.0.0", std::string("file:") + kFileName + " version:27.0.0");
  auto installed = install_update(update, key(), running_, package_, target_);
  ASSERT_TRUE(installed) << installed.error().message;
  EXPECT_EQ(read_file(target_), kNewProgram);
}

TEST_F(UpdateInstall, RefusesPackagesThatDoNotMatchTheOffer) {
  const std::string signed_comment = std::string("file:") + kFileName + " version:27.0.0";
  auto tampered = package_;
  tampered[tampered.size() / 2] ^= 0xff;
  struct Case {
    const char* what;
    Update update;
    SemVer running;
    std::vector<std::uint8_t> package;
    std::string error;
  };
  const Case cases[] = {
      {"already running it", offered("27.0.0", signed_comment), SemVer::parse("27.0.0").value(), package_,
       "version 27.0.0 is not newer than the running version 27.0.0"},
      {"running a later one", offered("27.0.0", signed_comment), SemVer::parse("27.1.0").value(), package_,
       "version 27.0.0 is not newer than the running version 27.1.0"},
      {"package altered", offered("27.0.0", signed_comment), running_, tampered, "bad signature"},
      {"older package announced as newer", offered("28.0.0", signed_comment), running_, package_,
       "the signature is for version 27.0.0, not 28.0.0"},
      {"comment without version", offered("27.0.0", std::nullopt), running_, package_,
       "the signature's trusted comment names no version"},
  };
  for (const auto& c : cases) {
    auto installed = install_update(c.update, key(), c.running, c.package, target_);
    ASSERT_FALSE(installed) << c.what;
    EXPECT_EQ(installed.error().message.substr(0, c.error.size()), c.error)
        << c.what << ": " << installed.error().message;
    EXPECT_EQ(read_file(target_), kOldProgram) << c.what;
  }
}

}  // namespace
