#include "updater_test_support.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace updater_test {
namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const fs::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "updater-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::optional<fs::path> MinisignKey::tool() {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "";
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = std::min(dirs.find(':', start), dirs.size());
    fs::path candidate = fs::path(dirs.substr(start, end - start)) / "minisign";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return std::nullopt;
}

namespace {

void run(const std::string& command) {
  if (std::system((command + " </dev/null >/dev/null 2>&1").c_str()) != 0)
    throw std::runtime_error("command failed: " + command);
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

}  // namespace

MinisignKey::MinisignKey(const fs::path& dir) : public_path_(dir / "key.pub"), secret_path_(dir / "key.sec") {
  fs::create_directories(dir);
  run(tool()->string() + " -G -W -f -p " + quoted(public_path_) + " -s " + quoted(secret_path_));
}

std::string MinisignKey::sign(const fs::path& file, const std::optional<std::string>& trusted_comment,
                              bool legacy) const {
  fs::path signature = file.string() + ".minisig";
  std::string command =
      tool()->string() + " -S -s " + quoted(secret_path_) + " -m " + quoted(file) + " -x " + quoted(signature);
  if (trusted_comment) command += " -t " + quoted(*trusted_comment);
  if (legacy) command += " -l";
  run(command);
  return read_file(signature);
}

namespace {

struct SharedKeys {
  TempDir dir;
  MinisignKey trusted{dir.path() / "trusted"};
  MinisignKey other{dir.path() / "other"};
};

const SharedKeys& shared_keys() {
  static const SharedKeys keys;
  return keys;
}

}  // namespace

void WithMinisign::SetUp() {
  if (!MinisignKey::tool()) GTEST_SKIP() << "minisign not found on PATH";
}

const MinisignKey& WithMinisign::trusted_key() { return shared_keys().trusted; }
const MinisignKey& WithMinisign::other_key() { return shared_keys().other; }

namespace {

la_ssize_t append_to_vector(archive*, void* data, const void* buffer, size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(data);
  auto* bytes = static_cast<const std::uint8_t*>(buffer);
  out->insert(out->end(), bytes, bytes + length);
  return static_cast<la_ssize_t>(length);
}

void describe(archive_entry* entry, const TarEntry& spec) {
  using Kind = TarEntry::Kind;
  archive_entry_set_pathname(entry, spec.name.c_str());
  archive_entry_set_perm(entry, spec.kind == Kind::directory ? 0755 : 0644);
  switch (spec.kind) {
    case Kind::file:
      archive_entry_set_filetype(entry, AE_IFREG);
      archive_entry_set_size(entry, static_cast<la_int64_t>(spec.content.size()));
      break;
    case Kind::directory:
      archive_entry_set_filetype(entry, AE_IFDIR);
      break;
    case Kind::symlink:
      archive_entry_set_filetype(entry, AE_IFLNK);
      archive_entry_set_symlink(entry, spec.content.c_str());
      break;
    case Kind::hardlink:
      archive_entry_set_filetype(entry, AE_IFREG);
      archive_entry_set_hardlink(entry, spec.content.c_str());
      break;
    case Kind::char_device:
      archive_entry_set_filetype(entry, AE_IFCHR);
      archive_entry_set_rdev(entry, makedev(1, 3));
      break;
    case Kind::fifo:
      archive_entry_set_filetype(entry, AE_IFIFO);
      break;
  }
}

}  // namespace

std::vector<std::uint8_t> make_tar_gz(const std::vector<TarEntry>& entries) {
  std::vector<std::uint8_t> out;
  archive* writer = archive_write_new();
  archive_write_add_filter_gzip(writer);
  archive_write_set_format_pax_restricted(writer);
  archive_write_set_bytes_in_last_block(writer, 1);  // end with the gzip stream, as gzip does, not zero padding
  archive_write_open(writer, &out, nullptr, append_to_vector, nullptr);
  for (const auto& spec : entries) {
    archive_entry* entry = archive_entry_new();
    describe(entry, spec);
    archive_write_header(writer, entry);
    if (spec.kind == TarEntry::Kind::file) archive_write_data(writer, spec.content.data(), spec.content.size());
    archive_entry_free(entry);
  }
  archive_write_close(writer);
  archive_write_free(writer);
  return out;
}

}  // namespace updater_test
