#include "updater/package_install.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "updater_test_support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace updater_test;
using Kind = TarEntry::Kind;
using weft::updater::install_package;

constexpr std::string_view kOldProgram = "#!old program\n";

struct FileState {
  std::string content;
  mode_t mode;
  ino_t inode;
  bool operator==(const FileState&) const = default;
};

FileState state_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return {read_file(path), info.st_mode, info.st_ino};
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A new program large enough that its compressed form spans many deflate blocks.
std::string new_program() {
  std::string program =
      "\x7f"
      "ELF new program\n";
  std::uint32_t x = 1;
  while (program.size() < 256 * 1024) {
    x = x * 1664525u + 1013904223u;
    program += static_cast<char>(x >> 24);
  }
  return program;
}

class PackageInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(bin_);
    write_file(target_, kOldProgram);
    fs::permissions(target_, fs::perms(0751));
  }

  TempDir dir_;
  fs::path bin_ = dir_.path() / "bin";
  fs::path target_ = bin_ / "brenox";
  std::string program_ = new_program();
};

TEST_F(PackageInstall, ReplacesTheProgramAndKeepsItsMode) {
  const std::vector<std::vector<TarEntry>> packages = {
      {{"brenox", Kind::file, program_}},
      {{"./", Kind::directory, ""}, {"./brenox", Kind::file, program_}},
      {{"doc", Kind::directory, ""},
       {"doc/LICENSE", Kind::file, "licence"},
       {"brenox", Kind::file, program_},
       {"README", Kind::file, "notes"}},
  };
  for (const auto& entries : packages) {
    SetUp();
    auto installed = install_package(make_tar_gz(entries), target_);
    ASSERT_TRUE(installed) << installed.error().message;
    EXPECT_EQ(read_file(target_), program_);
    EXPECT_EQ(fs::status(target_).permissions(), fs::perms(0751));
    EXPECT_EQ(names_in(bin_), std::vector<std::string>{"brenox"}) << "nothing but the program is left";
  }
}

TEST_F(PackageInstall, ReplacesTheFileBehindASymbolicLink) {
  fs::path link = dir_.path() / "brenox-link";
  fs::create_symlink(target_, link);
  auto installed = install_package(make_tar_gz({{"brenox", Kind::file, program_}}), link);
  ASSERT_TRUE(installed) << installed.error().message;
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read_file(target_), program_);
}

TEST_F(PackageInstall, RefusesUnsafeOrIncompletePackagesLeavingTheTargetUnchanged) {
  const TarEntry program{"brenox", Kind::file, program_};
  const auto good = make_tar_gz({program});
  struct Case {
    const char* what;
    std::vector<std::uint8_t> package;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"parent path", make_tar_gz({program, {"../x", Kind::file, "x"}}),
       "package entry \"../x\" refused: its path leaves the package (\"..\")"},
      {"hidden parent path", make_tar_gz({{"doc/../../brenox", Kind::file, program_}}),
       "package entry \"doc/../../brenox\" refused: its path leaves the package"},
      {"absolute path", make_tar_gz({program, {"/tmp/x", Kind::file, "x"}}),
       "package entry \"/tmp/x\" refused: its path is absolute"},
      {"symbolic link", make_tar_gz({{"lib", Kind::symlink, "/usr/lib"}, program}),
       "package entry \"lib\" refused: it is a symbolic link"},
      {"symbolic link as the program", make_tar_gz({{"brenox", Kind::symlink, "/bin/sh"}}),
       "package entry \"brenox\" refused: it is a symbolic link"},
      {"hard link", make_tar_gz({program, {"copy", Kind::hardlink, "brenox"}}),
       "package entry \"copy\" refused: it is a hard link"},
      {"device node", make_tar_gz({program, {"null", Kind::char_device, ""}}),
       "package entry \"null\" refused: it is a device node"},
      {"named pipe", make_tar_gz({program, {"pipe", Kind::fifo, ""}}),
       "package entry \"pipe\" refused: it is not a regular file or directory"},
      {"no program", make_tar_gz({{"bin/brenox", Kind::file, program_}}),
       "the package holds no program file \"brenox\" at its top level"},
      {"program is a directory", make_tar_gz({{"brenox", Kind::directory, ""}}),
       "package entry \"brenox\" is not a regular file"},
      {"program twice", make_tar_gz({program, {"./brenox", Kind::file, "again"}}),
       "the package holds \"brenox\" twice"},
      {"empty program", make_tar_gz({{"brenox", Kind::file, ""}}), "the program file in the package is empty"},
      {"empty input", {}, "the package is not a readable tar.gz"},
      {"not an archive", bytes_of("just some text that is no archive at all"), "the package is not a readable tar.gz"},
      {"cut in the gzip header", {good.begin(), good.begin() + 5}, "the package is not a readable tar.gz"},
      {"cut in half", {good.begin(), good.begin() + good.size() / 2}, "the package is not a readable tar.gz"},
      {"end of the program missing", {good.begin(), good.end() - 2000}, "the package is not a readable tar.gz"},
  };
  const FileState before = state_of(target_);
  for (const auto& c : cases) {
    auto installed = install_package(c.package, target_);
    ASSERT_FALSE(installed) << c.what;
    EXPECT_EQ(installed.error().message.substr(0, c.error.size()), c.error)
        << c.what << ": " << installed.error().message;
    EXPECT_EQ(state_of(target_), before) << c.what;
    EXPECT_EQ(names_in(bin_), std::vector<std::string>{"brenox"}) << c.what << ": the staging directory is gone";
    EXPECT_FALSE(fs::exists(dir_.path() / "x")) << c.what;
  }
}

TEST_F(PackageInstall, RefusesATargetThatIsNotAProgramFile) {
  const auto package = make_tar_gz({{"brenox", Kind::file, program_}});
  auto missing = install_package(package, bin_ / "absent");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message.rfind("cannot find the program to replace, " + (bin_ / "absent").string(), 0), 0u)
      << missing.error().message;
  auto directory = install_package(package, bin_);
  ASSERT_FALSE(directory);
  EXPECT_EQ(directory.error().message, "the program to replace, " + bin_.string() + ", is not a regular file");
}

TEST_F(PackageInstall, ReportsADirectoryItCannotWriteTo) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write to any directory";
  fs::permissions(bin_, fs::perms(0555));
  auto installed = install_package(make_tar_gz({{"brenox", Kind::file, program_}}), target_);
  fs::permissions(bin_, fs::perms(0755));
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().message.rfind("cannot create a staging directory beside " + target_.string(), 0), 0u)
      << installed.error().message;
  EXPECT_EQ(read_file(target_), kOldProgram);
}

TEST_F(PackageInstall, RemovesTheStagingFoldersOfKilledInstallations) {
  // What installations killed part-way left: mkdtemp's names of earlier versions and the current ones.
  for (const char* stale : {".brenox.update-Ab3xZ9", ".brenox.update-0a1b2c"}) {
    fs::create_directories(bin_ / stale / "deeper");
    write_file(bin_ / stale / "brenox", program_);
    write_file(bin_ / stale / "deeper" / "part", "x");
    fs::create_symlink(target_, bin_ / stale / "link");
  }
  // Not the program's own staging folders: left alone.
  const std::vector<std::string> others = {".brenox.update-toolong", ".other.update-Ab3xZ9", ".brenox.update-ab.12c",
                                           "brenox.update-Ab3xZ9", ".brenox.update-Zz99Zz"};
  for (const std::string& name : others) fs::create_directories(bin_ / name);
  fs::remove(bin_ / ".brenox.update-Zz99Zz");
  fs::create_directory_symlink(dir_.path(), bin_ / ".brenox.update-Zz99Zz");

  auto installed = install_package(make_tar_gz({{"brenox", Kind::file, program_}}), target_);
  ASSERT_TRUE(installed) << installed.error().message;
  std::vector<std::string> expected = others;
  expected.push_back("brenox");
  std::ranges::sort(expected);
  EXPECT_EQ(names_in(bin_), expected);
  EXPECT_EQ(read_file(target_), program_);
  EXPECT_TRUE(fs::exists(dir_.path() / "bin")) << "the link's target is untouched";
}

}  // namespace
