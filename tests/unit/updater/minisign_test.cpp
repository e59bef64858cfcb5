#include "updater/minisign.hpp"

#include <gtest/gtest.h>

#include "brenox/build_settings.hpp"
#include "updater/base64.hpp"
#include "updater_test_support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace updater_test;
using weft::updater::PublicKey;
using weft::updater::Signature;
using weft::updater::SignatureAlgorithm;
using weft::updater::SignatureVerifier;
using weft::updater::verify_signature;

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = std::min(text.find('\n', start), text.size());
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string joined(const std::vector<std::string>& lines, std::string_view end_of_line = "\n") {
  std::string text;
  for (const auto& line : lines) (text += line) += end_of_line;
  return text;
}

std::string with_line(std::string_view text, size_t index, std::string line) {
  auto lines = lines_of(text);
  lines.at(index) = std::move(line);
  return joined(lines);
}

// Decodes a Base64 line, lets `edit` change the bytes, and encodes it again.
template <class Edit>
std::string reencoded(std::string_view line, Edit edit) {
  auto bytes = weft::updater::decode_base64(line).value();
  edit(bytes);
  return base64(std::string(bytes.begin(), bytes.end()));
}

// The key id that a public key file's comment line names.
std::string comment_key_id(std::string_view key_file) {
  auto first = lines_of(key_file).at(0);
  return first.substr(first.rfind(' ') + 1);
}

PublicKey sample_key() { return PublicKey::from_file_text(kSamplePublicKey).value(); }

TEST(MinisignKey, ReadsTheKeyFileAndItsBase64Form) {
  auto from_file = PublicKey::from_file_text(kSamplePublicKey);
  ASSERT_TRUE(from_file) << from_file.error().message;
  EXPECT_EQ(weft::updater::key_id_text(from_file->key_id), "59C0A4FA82D304D1");

  auto from_setting = PublicKey::from_base64_file(base64(kSamplePublicKey));
  ASSERT_TRUE(from_setting) << from_setting.error().message;
  EXPECT_EQ(from_setting->key_id, from_file->key_id);
  EXPECT_EQ(from_setting->key, from_file->key);
}

TEST(MinisignKey, PrintsKeyIdsLikeMinisign) {
  EXPECT_EQ(weft::updater::key_id_text({0x37, 0x05, 0xBC, 0xF1, 0xE4, 0x51, 0x42, 0x02}), "24251E4F1BC0537");
  EXPECT_EQ(weft::updater::key_id_text({0xD1, 0x04, 0xD3, 0x82, 0xFA, 0xA4, 0xC0, 0x59}), "59C0A4FA82D304D1");
}

TEST(MinisignKey, ReadsTheBuildSetting) {
  std::string_view setting = brenox::build::kUpdaterPubkey;
  EXPECT_EQ(setting.size(), 152u);
  auto key = PublicKey::from_base64_file(setting);
  ASSERT_TRUE(key) << key.error().message;
  auto file = weft::updater::decode_base64(setting).value();
  EXPECT_EQ(weft::updater::key_id_text(key->key_id), comment_key_id(std::string(file.begin(), file.end())));
}

TEST(MinisignKey, RefusesMalformedKeys) {
  auto lines = lines_of(kSamplePublicKey);
  const std::pair<std::string, std::string> cases[] = {
      {lines[0] + "\n", "expected two lines, found 1"},
      {joined({lines[0], lines[1], lines[1]}), "expected two lines, found 3"},
      {joined({"minisign public key", lines[1]}), "the first line is not an untrusted comment"},
      {joined({lines[0], "RWT!" + lines[1].substr(4)}), "the key line is not valid Base64"},
      {joined({lines[0], lines[1].substr(0, lines[1].size() - 4)}), "the key line has 39 bytes instead of 42"},
      {joined({lines[0], reencoded(lines[1], [](auto& b) { b[1] = 'D'; })}), "unknown key algorithm"},
  };
  for (const auto& [text, expected] : cases) {
    auto key = PublicKey::from_file_text(text);
    ASSERT_FALSE(key) << text;
    EXPECT_EQ(key.error().message, "malformed public key: " + expected);
  }
  auto not_base64 = PublicKey::from_base64_file("untrusted comment: not encoded");
  ASSERT_FALSE(not_base64);
  EXPECT_EQ(not_base64.error().message, "malformed public key: the setting is not Base64 text");
}

TEST(MinisignSignature, ParsesTheFourLines) {
  for (std::string_view end_of_line : {"\n", "\r\n"}) {
    auto text = joined(lines_of(kSampleSignature), end_of_line);
    for (const auto& variant : {text, text.substr(0, text.size() - end_of_line.size())}) {
      auto signature = Signature::parse(variant);
      ASSERT_TRUE(signature) << signature.error().message;
      EXPECT_EQ(signature->algorithm, SignatureAlgorithm::prehashed);
      EXPECT_EQ(signature->untrusted_comment, "signature from minisign secret key");
      EXPECT_EQ(signature->trusted_comment, "timestamp:1797507639\tfile:f.txt\thashed");
      EXPECT_EQ(signature->key_id, sample_key().key_id);
      EXPECT_TRUE(verify_signature(sample_key(), *signature, bytes_of(kSampleFile)));
    }
  }
}

TEST(MinisignSignature, RefusesMalformedFiles) {
  auto lines = lines_of(kSampleSignature);
  const std::pair<std::string, std::string> cases[] = {
      {"", "expected four lines, found 0"},
      {joined({lines[0], lines[1], lines[2]}), "expected four lines, found 3"},
      {std::string(kSampleSignature.substr(0, kSampleSignature.size() / 2)), "expected four lines, found 2"},
      {joined({lines[0], lines[1], lines[2], lines[3], "extra"}), "expected four lines, found 5"},
      {with_line(kSampleSignature, 0, "signature from minisign secret key"),
       "the first line is not an untrusted comment"},
      {with_line(kSampleSignature, 2, "trusted-comment: x"), "the third line is not a trusted comment"},
      {with_line(kSampleSignature, 1, lines[1].substr(0, 40)), "the signature line has 30 bytes instead of 74"},
      {with_line(kSampleSignature, 1, "*" + lines[1].substr(1)), "the signature line is not valid Base64"},
      {with_line(kSampleSignature, 1, reencoded(lines[1], [](auto& b) { b[0] = 'X'; })), "unknown signature algorithm"},
      {with_line(kSampleSignature, 3, lines[3].substr(0, 84)), "the global signature line has 63 bytes instead of 64"},
  };
  for (const auto& [text, expected] : cases) {
    auto signature = Signature::parse(text);
    ASSERT_FALSE(signature) << text;
    EXPECT_EQ(signature.error().message, "malformed signature file: " + expected);
  }
}

// Signatures made by the minisign tool over a file of a few hundred kilobytes.
class MinisignVerify : public WithMinisign {
 protected:
  void SetUp() override {
    WithMinisign::SetUp();
    if (IsSkipped()) return;
    content_.resize(300 * 1024);
    for (size_t i = 0; i < content_.size(); ++i) content_[i] = static_cast<char>(i * 7919 % 251);
    write_file(file_, content_);
    write_file(other_file_, "another file\n");
  }

  PublicKey key() const { return PublicKey::from_file_text(trusted_key().public_key_file()).value(); }

  TempDir dir_;
  fs::path file_ = dir_.path() / "brenox.tar.gz";
  fs::path other_file_ = dir_.path() / "other.tar.gz";
  std::string content_;
};

TEST_F(MinisignVerify, AcceptsPrehashedAndLegacySignatures) {
  for (bool legacy : {false, true}) {
    auto signature = Signature::parse(trusted_key().sign(file_, "file:brenox.tar.gz version:27.0.0", legacy));
    ASSERT_TRUE(signature) << signature.error().message;
    EXPECT_EQ(signature->algorithm, legacy ? SignatureAlgorithm::legacy : SignatureAlgorithm::prehashed);
    EXPECT_EQ(signature->trusted_comment, "file:brenox.tar.gz version:27.0.0");
    auto verified = verify_signature(key(), *signature, bytes_of(content_));
    EXPECT_TRUE(verified) << (legacy ? "legacy: " : "prehashed: ") << verified.error().message;
  }
}

TEST_F(MinisignVerify, RefusesAlteredFilesSignaturesAndKeys) {
  std::string flipped = content_;
  flipped[flipped.size() / 2] ^= 0x01;
  const std::string other_key_id = comment_key_id(other_key().public_key_file());
  const std::string key_id = comment_key_id(trusted_key().public_key_file());

  for (bool legacy : {false, true}) {
    const std::string good = trusted_key().sign(file_, std::nullopt, legacy);
    const auto lines = lines_of(good);
    struct Case {
      const char* what;
      std::string file;
      std::string signature;
      std::string expected;
    };
    const Case cases[] = {
        {"a byte changed", flipped, good, "bad signature: the file does not match its signature"},
        {"a byte appended", content_ + "x", good, "bad signature"},
        {"file truncated", content_.substr(0, content_.size() - 1), good, "bad signature"},
        {"signature of another file", content_, trusted_key().sign(other_file_, std::nullopt, legacy), "bad signature"},
        {"algorithm switched", content_,
         with_line(good, 1, reencoded(lines[1], [](auto& b) { b[1] = b[1] == 'D' ? 'd' : 'D'; })), "bad signature"},
        {"another key", content_, other_key().sign(file_, std::nullopt, legacy),
         "signature made with another key (key id " + other_key_id + ", expected " + key_id + ")"},
        {"trusted comment edited", content_, with_line(good, 2, lines[2] + " version:99.0.0"),
         "trusted comment altered: its global signature does not verify"},
        {"global signature of another comment", content_,
         with_line(good, 3, lines_of(trusted_key().sign(file_, "x", legacy))[3]), "trusted comment altered"},
    };
    for (const auto& c : cases) {
      auto signature = Signature::parse(c.signature);
      ASSERT_TRUE(signature) << c.what << ": " << signature.error().message;
      auto verified = verify_signature(key(), *signature, bytes_of(c.file));
      ASSERT_FALSE(verified) << c.what << (legacy ? " (legacy)" : "");
      EXPECT_EQ(verified.error().message.substr(0, c.expected.size()), c.expected) << c.what;
    }
  }
}

TEST_F(MinisignVerify, VerifiesWhileTheBytesArriveInChunks) {
  std::string tampered = content_;
  tampered.back() = static_cast<char>(tampered.back() ^ 0x80);
  for (bool legacy : {false, true}) {
    auto signature = Signature::parse(trusted_key().sign(file_, std::nullopt, legacy)).value();
    for (size_t chunk : {size_t{1}, size_t{4093}, size_t{65536}, content_.size()}) {
      for (const auto& [file, valid] : {std::pair{content_, true}, std::pair{tampered, false}}) {
        auto verifier = SignatureVerifier::start(key(), signature);
        ASSERT_TRUE(verifier) << verifier.error().message;
        auto bytes = bytes_of(file);
        for (size_t at = 0; at < bytes.size(); at += chunk)
          verifier->update(std::span(bytes).subspan(at, std::min(chunk, bytes.size() - at)));
        EXPECT_EQ(verifier->finish().has_value(), valid) << "chunk " << chunk << (legacy ? " legacy" : "");
      }
    }
  }
}

}  // namespace
