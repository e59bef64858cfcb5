// The fs commands against another process that swaps a folder inside the chosen one for a link to
// an outside folder while the commands run: each command acts on the path that the check admitted,
// so nothing outside is ever read, listed, probed or written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "fs/file_ops.hpp"
#include "fs/path_check.hpp"

namespace {

using namespace weft::plugins::fs;
namespace stdfs = std::filesystem;

class FsRace : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/weft-fs-race-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = stdfs::canonical(pattern);
    chosen_ = root_ / "chosen";
    outside_ = root_ / "outside";
    stdfs::create_directories(chosen_ / "sub");
    stdfs::create_directories(outside_);
    std::ofstream(chosen_ / "sub" / "data.txt") << "inside";
    std::ofstream(outside_ / "data.txt") << "outside";
    std::ofstream(outside_ / "only-outside.txt") << "outside";
    stdfs::create_directory_symlink(outside_, chosen_ / "swap");
    ASSERT_TRUE(allowed_.add_folder(chosen_.string()));
  }
  void TearDown() override { stdfs::remove_all(root_); }

  // Runs `command` on `path` (inside the chosen folder) `rounds` times, each time after the path
  // check, while another thread keeps exchanging "sub" and the link "swap".
  void race(const stdfs::path& path, int rounds, const std::function<void(const std::string&)>& command) {
    std::atomic<bool> stop = false;
    std::thread swapper([&] {
      while (!stop)
        ::renameat2(AT_FDCWD, (chosen_ / "sub").c_str(), AT_FDCWD, (chosen_ / "swap").c_str(), RENAME_EXCHANGE);
    });
    for (int round = 0; round < rounds; ++round) {
      auto admitted = check_path(path.string(), allowed_, PathScope(), PathScope());
      if (admitted) command(*admitted);
    }
    stop = true;
    swapper.join();
  }

  std::vector<std::string> outside_names() const {
    std::vector<std::string> names;
    for (const auto& entry : stdfs::directory_iterator(outside_)) names.push_back(entry.path().filename());
    std::ranges::sort(names);
    return names;
  }

  stdfs::path root_, chosen_, outside_;
  AllowList allowed_;
};

TEST_F(FsRace, ASwappedInLinkNeverTakesACommandOutside) {
  constexpr int kRounds = 3000;
  int outside_reads = 0, outside_seen = 0;
  auto file = chosen_ / "sub" / "data.txt";
  race(file, kRounds, [&](const std::string& path) {
    auto content = read_file(path);
    if (content && std::string(content->begin(), content->end()) == "outside") ++outside_reads;
  });
  race(file, kRounds, [&](const std::string& path) {
    auto fd = open_file(path, OpenOptions{.read = true});
    char first = 0;
    if (fd && ::read(fd->get(), &first, 1) == 1 && first == 'o') ++outside_reads;
  });
  race(chosen_ / "sub", kRounds, [&](const std::string& path) {
    auto entries = read_dir(path);
    if (entries && std::ranges::any_of(*entries, [](const DirEntry& e) { return e.name == "only-outside.txt"; }))
      ++outside_seen;
  });
  race(chosen_ / "sub" / "only-outside.txt", kRounds, [&](const std::string& path) {
    if (auto found = exists(path); found && *found) ++outside_seen;
  });
  const std::vector<std::uint8_t> text = {'n', 'e', 'w'};
  race(chosen_ / "sub" / "written.txt", kRounds,
       [&](const std::string& path) { (void)write_file_atomic(path, text, {}); });
  race(chosen_ / "sub" / "data.txt", kRounds,
       [&](const std::string& path) { (void)write_file_atomic(path, text, {.append = true}); });
  race(chosen_ / "sub" / "made", kRounds, [&](const std::string& path) {
    (void)make_directory(path + "/deeper", true);
    ::rmdir((path + "/deeper").c_str());
  });
  race(chosen_ / "sub" / "opened.txt", kRounds,
       [&](const std::string& path) { (void)open_file(path, OpenOptions{.write = true, .create = true}); });

  EXPECT_EQ(outside_reads, 0);
  EXPECT_EQ(outside_seen, 0);
  EXPECT_EQ(outside_names(), (std::vector<std::string>{"data.txt", "only-outside.txt"}));
  std::ifstream outside_data(outside_ / "data.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(outside_data), {}), "outside");
}

}  // namespace
