/*
 * Tests the fs plug-in's file operations against a real scratch folder. write_file_atomic writes a
 * hidden temporary beside the target, so a failed write leaves the old file whole and no temporary
 * behind. open_file and the other calls refuse a symbolic link anywhere on the path. LineReader,
 * the OpenOptions flag mapping, make_directory, read_dir and exists are covered too. Errors carry
 * the system's error text and are compared exactly. Some tests change the process-wide umask, file
 * size limit and signal handling, and they restore them before asserting so a failure cannot leak
 * into later tests.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fs/file_ops.hpp"

namespace {

using namespace weft::plugins::fs;
namespace stdfs = std::filesystem;

class FileOps : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/weft-file-ops-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { stdfs::remove_all(root_); }

  std::string at(const std::string& name) const { return root_ + "/" + name; }

  void put(const std::string& name, const std::string& content) {
    std::ofstream(at(name), std::ios::binary) << content;
  }

  std::string content(const std::string& name) const {
    std::ifstream file(at(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }

  // Sorted so the comparison does not depend on directory order. Tests use it to show that no
  // temporary file was left behind.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : stdfs::directory_iterator(root_)) found.push_back(entry.path().filename());
    std::ranges::sort(found);
    return found;
  }

  static std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

  std::string root_;
};

// Replacing the file keeps its 0640 permission bits, and append adds to the new content.
// Afterwards export.csv is the only name in the folder, so the temporary was renamed into place.
TEST_F(FileOps, WriteFileReplacesKeepsTheModeAndAppends) {
  put("export.csv", "old");
  ::chmod(at("export.csv").c_str(), 0640);
  ASSERT_TRUE(write_file_atomic(at("export.csv"), bytes("new"), {}));
  EXPECT_EQ(content("export.csv"), "new");
  ASSERT_TRUE(write_file_atomic(at("export.csv"), bytes("+more"), {.append = true}));
  EXPECT_EQ(content("export.csv"), "new+more");
  struct stat status {};
  ASSERT_EQ(::stat(at("export.csv").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(names(), std::vector<std::string>{"export.csv"});
}

// A new file gets 0666 with the umask removed: 0666 & ~027 = 0640. The umask is restored before
// asserting. With create off, an absent file fails with ENOENT's text and nothing is made. A
// folder as the target, or a missing parent, also fails.
TEST_F(FileOps, WriteFileCreatesWithTheUmaskOrRefusesWhenToldNotTo) {
  const mode_t old_mask = ::umask(027);
  auto created = write_file_atomic(at("new.bin"), bytes("x"), {});
  ::umask(old_mask);
  ASSERT_TRUE(created);
  struct stat status {};
  ASSERT_EQ(::stat(at("new.bin").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);

  auto refused = write_file_atomic(at("absent.bin"), bytes("x"), {.create = false});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "No such file or directory");
  EXPECT_FALSE(stdfs::exists(at("absent.bin")));
  stdfs::create_directory(at("folder"));
  EXPECT_FALSE(write_file_atomic(at("folder"), bytes("x"), {}));
  EXPECT_FALSE(write_file_atomic(at("missing/file"), bytes("x"), {}));
}

// Limiting the size to 1000 bytes makes the 5000-byte write fail with EFBIG. SIGXFSZ is ignored
// because its default action would end the test process.
TEST_F(FileOps, AFailedWriteLeavesTheOldFileWholeAndNoTemporaryFile) {
  put("report.pdf", "the old report");
  // A file size limit makes the write fail part-way, as a full disk would.
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &previous);
  rlimit old_limit{};
  ::getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit small = old_limit;
  small.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto written = write_file_atomic(at("report.pdf"), std::vector<std::uint8_t>(5000, 'x'), {});
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::sigaction(SIGXFSZ, &previous, nullptr);

  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message, "File too large");
  EXPECT_EQ(content("report.pdf"), "the old report");
  EXPECT_EQ(names(), std::vector<std::string>{"report.pdf"});
}

// Even a link as the last component fails with ELOOP's text.
TEST_F(FileOps, OpenRefusesALinkWhereTheCheckedPathWas) {
  put("target", "t");
  ::symlink(at("target").c_str(), at("link").c_str());
  auto opened = open_file(at("link"), OpenOptions{.read = true});
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().message, "Too many levels of symbolic links");
}

// Lines end only at "\n", and the "\r" right before it is removed, while a lone "\r" is kept. The
// invalid byte 0xff becomes U+FFFD. A last line without a newline is still returned, and an empty
// file yields no lines. The 200000-character lines must come back whole.
TEST_F(FileOps, LinesEndAtNewlinesWithoutTheirCarriageReturns) {
  const std::string long_line(200000, 'a');
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"", {}},
      {"one", {"one"}},
      {"one\n", {"one"}},
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"\n\nthree", {"", "", "three"}},
      {"a\rb\n", {"a\rb"}},
      {"bad \xff byte\n", {"bad \xEF\xBF\xBD byte"}},
      {long_line + "\n" + long_line, {long_line, long_line}},
  };
  for (const auto& [text, expected] : cases) {
    put("lines.txt", text);
    auto fd = open_file(at("lines.txt"), OpenOptions{.read = true});
    ASSERT_TRUE(fd);
    LineReader reader(std::move(*fd));
    std::vector<std::string> lines;
    for (;;) {
      // The outer result is an error or a value, and an empty optional marks the end. Calling next
      // again after the end must still report the end.
      auto line = reader.next();
      ASSERT_TRUE(line);
      if (!*line) break;
      lines.push_back(**line);
    }
    EXPECT_EQ(lines, expected) << text.substr(0, 20);
    auto after = reader.next();
    ASSERT_TRUE(after);
    EXPECT_FALSE(*after);
  }
}

// Read is the default. Write alone gives O_WRONLY, both give O_RDWR, and append implies write.
// createNew gives O_CREAT|O_EXCL and drops O_TRUNC. O_NOFOLLOW is set in every case. Refused are:
// read false with nothing else, truncate with read only or with append, create without write, mode
// 70000, and a non-object.
TEST(OpenOptionsTest, FlagsFollowTheOptionsAndNonsenseIsRefused) {
  struct Case {
    const char* json;
    int access;
    int extra;
  };
  const Case cases[] = {
      {"{}", O_RDONLY, 0},
      {"{\"read\": true}", O_RDONLY, 0},
      {"{\"write\": true}", O_WRONLY, 0},
      {"{\"read\": true, \"write\": true, \"create\": true}", O_RDWR, O_CREAT},
      {"{\"append\": true, \"create\": true}", O_WRONLY, O_APPEND | O_CREAT},
      {"{\"write\": true, \"truncate\": true}", O_WRONLY, O_TRUNC},
      {"{\"write\": true, \"createNew\": true, \"truncate\": true}", O_WRONLY, O_CREAT | O_EXCL},
  };
  for (const Case& c : cases) {
    auto options = OpenOptions::from_json(weft::Json::parse(c.json));
    ASSERT_TRUE(options) << c.json;
    const int flags = options->flags();
    EXPECT_EQ(flags & O_ACCMODE, c.access) << c.json;
    EXPECT_EQ(flags & (O_APPEND | O_CREAT | O_EXCL | O_TRUNC), c.extra) << c.json;
    EXPECT_TRUE(flags & O_NOFOLLOW);
  }
  for (const char* json : {"{\"read\": false}", "{\"read\": true, \"truncate\": true}",
                           "{\"append\": true, \"write\": true, \"truncate\": true}",
                           "{\"read\": true, \"create\": true}", "{\"write\": true, \"mode\": 70000}", "[]"})
    EXPECT_FALSE(OpenOptions::from_json(weft::Json::parse(json))) << json;
}

// Without recursion a missing parent fails. A recursive make may repeat on an existing folder, but
// a non-recursive one fails with EEXIST's text. read_dir sorts by name and describes a link
// itself, not its target. exists is true for a dangling link and false, not an error, under a
// regular file.
TEST_F(FileOps, FoldersAreMadeAndListed) {
  ASSERT_FALSE(make_directory(at("a/b"), false));
  ASSERT_TRUE(make_directory(at("a/b/c"), true));
  ASSERT_TRUE(make_directory(at("a/b/c"), true));
  auto again = make_directory(at("a"), false);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, "File exists");
  put("a/file", "x");
  ::symlink("nowhere", at("a/dangling").c_str());
  auto entries = read_dir(at("a"));
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 3u);
  EXPECT_EQ((*entries)[0].name, "b");
  EXPECT_TRUE((*entries)[0].is_directory);
  EXPECT_EQ((*entries)[1].name, "dangling");
  EXPECT_TRUE((*entries)[1].is_symlink);
  EXPECT_EQ((*entries)[2].name, "file");
  EXPECT_TRUE((*entries)[2].is_file);
  EXPECT_EQ(exists(at("a/dangling")), true);
  EXPECT_EQ(exists(at("a/file/under")), false);
}

// Only ".<name>.<16 lowercase hex digits>.tmp" counts as a temporary of this file. The stale one
// is removed. Kept are: the one another process holds locked, names for another file, short or
// uppercase hex, no leading dot, and a link.
TEST_F(FileOps, WriteFileRemovesItsOwnStaleTemporariesButNoOneElses) {
  put("report.pdf", "old");
  const std::string stale = ".report.pdf.0123456789abcdef.tmp";
  put(stale, "left by a killed write");
  // A write of the same file still under way in another process holds its temporary locked.
  const std::string live = ".report.pdf.fedcba9876543210.tmp";
  put(live, "being written");
  const int held = ::open(at(live).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  const pid_t writer = ::fork();
  // The child inherits the descriptor and locks it, so the lock outlives the parent closing its
  // own copy. _exit skips the test framework's exit handlers in the child.
  if (writer == 0) {
    ::flock(held, LOCK_EX);
    ::pause();
    ::_exit(0);
  }
  ::close(held);
  const std::vector<std::string> others = {".other.pdf.0123456789abcdef.tmp", ".report.pdf.0123.tmp",
                                           ".report.pdf.0123456789ABCDEF.tmp", "report.pdf.0123456789abcdef.tmp"};
  for (const std::string& name : others) put(name, "not ours to remove");
  ::symlink("report.pdf", at(".report.pdf.aaaaaaaaaaaaaaaa.tmp").c_str());
  // Wait until the child holds the lock, so that the write sees a live temporary.
  for (;;) {
    const int probe = ::open(at(live).c_str(), O_RDONLY | O_CLOEXEC);
    // While the child holds the lock, a non-blocking lock fails. If the probe does get the lock,
    // closing it releases the lock again.
    const bool locked = ::flock(probe, LOCK_EX | LOCK_NB) != 0;
    ::close(probe);
    if (locked) break;
    ::usleep(1000);
  }

  ASSERT_TRUE(write_file_atomic(at("report.pdf"), bytes("new"), {}));
  ::kill(writer, SIGKILL);
  ::waitpid(writer, nullptr, 0);

  std::vector<std::string> expected = others;
  expected.insert(expected.end(), {live, ".report.pdf.aaaaaaaaaaaaaaaa.tmp", "report.pdf"});
  std::ranges::sort(expected);
  EXPECT_EQ(names(), expected);
  EXPECT_EQ(content("report.pdf"), "new");
}

// A link in a middle component makes each operation fail with ELOOP's text, and nothing is read,
// written or created through it.
TEST_F(FileOps, ALinkAnywhereOnThePathIsRefused) {
  stdfs::create_directories(at("real/inner"));
  put("real/inner/file", "x");
  ::symlink(at("real").c_str(), at("link").c_str());
  const std::string through = at("link/inner/file");
  EXPECT_EQ(read_file(through).error().message, "Too many levels of symbolic links");
  EXPECT_EQ(write_file_atomic(through, bytes("y"), {}).error().message, "Too many levels of symbolic links");
  EXPECT_EQ(read_dir(at("link/inner")).error().message, "Too many levels of symbolic links");
  EXPECT_EQ(make_directory(at("link/inner/new"), true).error().message, "Too many levels of symbolic links");
  EXPECT_FALSE(exists(through));
  EXPECT_EQ(content("real/inner/file"), "x");
  EXPECT_FALSE(stdfs::exists(at("real/inner/new")));
}

}  // namespace
