#pragma once
// Helpers of the updater tests: temporary directories, the minisign tool, and tar.gz packages built
// with libarchive's writer.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace updater_test {

// A fixed key pair's public key file, and its prehashed signature of kSampleFile, made by minisign 0.11.
inline constexpr std::string_view kSamplePublicKey =
    "untrusted comment: minisign public key 59C0A4FA82D304D1\n"
    "RWTRBNOC+qTAWcIwsftqIGp6CTVhkbDX0cbO6+1eaArhPyLo83BX/60p\n";
inline constexpr std::string_view kSampleFile = "hello\n";
inline constexpr std::string_view kSampleSignature =
    "untrusted comment: signature from minisign secret key\n"
    "RUTRBNOC+qTAWakfwZ8CN/fIOzZZWK4JrymVC2SU6fixWLnyYSjttaUPp4NU3PWSfVeaFgupNEAGf0ss7tBqANf5gJ4lEbJ8Xgs=\n"
    "trusted comment: timestamp:1797507639\tfile:f.txt\thashed\n"
    "+DRuXu9flUtSQyLiO2RTVVd7gbfjp35VKm4d4g4WSTQhbaQ5ZycaBxjen0sHy+afd4CtMIG52ziQVifYDTYDCg==\n";

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view content);
std::vector<std::uint8_t> bytes_of(std::string_view text);
std::string base64(std::string_view bytes);

// A fresh directory, removed with its contents when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A minisign key pair made by the minisign tool, and signatures made with it.
class MinisignKey {
 public:
  // The tool found on PATH, or none (tests then skip).
  static std::optional<std::filesystem::path> tool();

  // Makes a key pair without password in `dir` (created when missing).
  explicit MinisignKey(const std::filesystem::path& dir);
  std::string public_key_file() const { return read_file(public_path_); }

  // The .minisig text for `file`; no `trusted_comment` keeps minisign's default comment.
  std::string sign(const std::filesystem::path& file, const std::optional<std::string>& trusted_comment,
                   bool legacy = false) const;

 private:
  std::filesystem::path public_path_, secret_path_;
};

// Base of tests that need minisign: two key pairs shared by the whole program, "trusted" and "other".
// Skips the test when the tool is not on PATH.
class WithMinisign : public ::testing::Test {
 protected:
  void SetUp() override;
  static const MinisignKey& trusted_key();
  static const MinisignKey& other_key();
};

struct TarEntry {
  enum class Kind { file, directory, symlink, hardlink, char_device, fifo };
  std::string name;
  Kind kind = Kind::file;
  std::string content;  // file data, or the link target
};

std::vector<std::uint8_t> make_tar_gz(const std::vector<TarEntry>& entries);

}  // namespace updater_test
