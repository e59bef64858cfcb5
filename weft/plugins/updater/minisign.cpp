#include "updater/minisign.hpp"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "updater/base64.hpp"

namespace weft::updater {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr size_t kKeyIdBytes = std::tuple_size_v<KeyId>;

// Lines split at "\n", each without a trailing "\r"; blank lines at the end are dropped.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (size_t start = 0; start <= text.size();) {
    size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

Result<std::vector<std::uint8_t>> decode_exact(std::string_view base64, size_t size, const char* what) {
  auto bytes = decode_base64(base64);
  if (!bytes) return fail(std::string(what) + " is not valid Base64");
  if (bytes->size() != size)
    return fail(std::string(what) + " has " + std::to_string(bytes->size()) + " bytes instead of " +
                std::to_string(size));
  return bytes;
}

bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

std::string key_id_text(const KeyId& id) {
  std::uint64_t number = 0;
  for (size_t i = id.size(); i-- > 0;) number = number << 8 | id[i];
  char text[17];
  std::snprintf(text, sizeof text, "%" PRIX64, number);
  return text;
}

Result<PublicKey> PublicKey::from_file_text(std::string_view text) {
  auto invalid = [](const std::string& why) { return fail("malformed public key: " + why); };
  auto lines = split_lines(text);
  if (lines.size() != 2) return invalid("expected two lines, found " + std::to_string(lines.size()));
  if (!lines[0].starts_with(kUntrustedPrefix)) return invalid("the first line is not an untrusted comment");
  auto bytes = decode_exact(lines[1], 2 + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES, "the key line");
  if (!bytes) return invalid(bytes.error().message);
  if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') return invalid("unknown key algorithm");

  PublicKey key;
  std::copy_n(bytes->begin() + 2, kKeyIdBytes, key.key_id.begin());
  std::copy_n(bytes->begin() + 2 + kKeyIdBytes, key.key.size(), key.key.begin());
  return key;
}

Result<PublicKey> PublicKey::from_base64_file(std::string_view base64) {
  auto file = decode_base64(base64);
  if (!file) return fail("malformed public key: the setting is not Base64 text");
  return from_file_text(std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
}

Result<Signature> Signature::parse(std::string_view text) {
  auto invalid = [](const std::string& why) { return fail("malformed signature file: " + why); };
  auto lines = split_lines(text);
  if (lines.size() != 4) return invalid("expected four lines, found " + std::to_string(lines.size()));
  if (!lines[0].starts_with(kUntrustedPrefix)) return invalid("the first line is not an untrusted comment");
  if (!lines[2].starts_with(kTrustedPrefix)) return invalid("the third line is not a trusted comment");

  auto line = decode_exact(lines[1], 2 + kKeyIdBytes + crypto_sign_BYTES, "the signature line");
  if (!line) return invalid(line.error().message);
  auto global = decode_exact(lines[3], crypto_sign_BYTES, "the global signature line");
  if (!global) return invalid(global.error().message);

  Signature sig;
  if ((*line)[0] == 'E' && (*line)[1] == 'D')
    sig.algorithm = SignatureAlgorithm::prehashed;
  else if ((*line)[0] == 'E' && (*line)[1] == 'd')
    sig.algorithm = SignatureAlgorithm::legacy;
  else
    return invalid("unknown signature algorithm");
  std::copy_n(line->begin() + 2, kKeyIdBytes, sig.key_id.begin());
  std::copy_n(line->begin() + 2 + kKeyIdBytes, sig.signature.size(), sig.signature.begin());
  std::copy(global->begin(), global->end(), sig.global_signature.begin());
  sig.untrusted_comment = std::string(lines[0].substr(kUntrustedPrefix.size()));
  sig.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  return sig;
}

SignatureVerifier::SignatureVerifier(const PublicKey& key, const Signature& signature)
    : key_(key), signature_(signature) {
  if (signature_.algorithm == SignatureAlgorithm::prehashed)
    crypto_generichash_init(&hash_, nullptr, 0, crypto_generichash_BYTES_MAX);
}

Result<SignatureVerifier> SignatureVerifier::start(const PublicKey& key, const Signature& signature) {
  if (!sodium_ready()) return fail("the signature library could not be initialised");
  if (signature.key_id != key.key_id)
    return fail("signature made with another key (key id " + key_id_text(signature.key_id) + ", expected " +
                key_id_text(key.key_id) + ")");

  std::vector<std::uint8_t> signed_comment(signature.signature.begin(), signature.signature.end());
  signed_comment.insert(signed_comment.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), signed_comment.data(), signed_comment.size(),
                                  key.key.data()) != 0)
    return fail("trusted comment altered: its global signature does not verify");
  return SignatureVerifier(key, signature);
}

void SignatureVerifier::update(std::span<const std::uint8_t> chunk) {
  if (signature_.algorithm == SignatureAlgorithm::prehashed)
    crypto_generichash_update(&hash_, chunk.data(), chunk.size());
  else
    legacy_bytes_.insert(legacy_bytes_.end(), chunk.begin(), chunk.end());
}

Result<void> SignatureVerifier::finish() {
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
  std::span<const std::uint8_t> message = legacy_bytes_;
  if (signature_.algorithm == SignatureAlgorithm::prehashed) {
    crypto_generichash_final(&hash_, digest.data(), digest.size());
    message = digest;
  }
  if (crypto_sign_verify_detached(signature_.signature.data(), message.data(), message.size(), key_.key.data()) != 0)
    return fail("bad signature: the file does not match its signature");
  return {};
}

Result<void> verify_signature(const PublicKey& key, const Signature& signature, std::span<const std::uint8_t> file) {
  auto verifier = SignatureVerifier::start(key, signature);
  if (!verifier) return std::unexpected(verifier.error());
  verifier->update(file);
  return verifier->finish();
}

}  // namespace weft::updater
