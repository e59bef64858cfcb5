#pragma once
// minisign public keys and signatures (Ed25519 through libsodium).
//
// Public key file: "untrusted comment: ..." and the Base64 of "Ed" + key id (8 bytes) + public key (32).
// Signature file (.minisig), four lines:
//   untrusted comment: <text>
//   Base64 of algorithm (2 bytes) + key id (8) + signature (64)
//   trusted comment: <text>
//   Base64 of the global signature (64) over signature || trusted comment text
// Algorithm "ED" signs the BLAKE2b-512 hash of the file (minisign's default), "Ed" (legacy) the file itself.
#include <sodium.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "weft/result.hpp"

namespace weft::updater {

using KeyId = std::array<std::uint8_t, 8>;

// The key id as minisign prints it in key files and messages: the 8 bytes read as a little-endian
// number, in upper-case hex without leading zeros.
std::string key_id_text(const KeyId& id);

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> key{};

  // From the two-line public key file as minisign writes it.
  static Result<PublicKey> from_file_text(std::string_view text);
  // From the Base64 encoding of that whole file (the form the updater's settings carry it in).
  static Result<PublicKey> from_base64_file(std::string_view base64);
};

enum class SignatureAlgorithm { legacy, prehashed };

struct Signature {
  SignatureAlgorithm algorithm = SignatureAlgorithm::prehashed;
  KeyId key_id{};
  std::array<std::uint8_t, crypto_sign_BYTES> signature{};
  std::string untrusted_comment;
  std::string trusted_comment;
  std::array<std::uint8_t, crypto_sign_BYTES> global_signature{};

  // From the text of a .minisig file.
  static Result<Signature> parse(std::string_view text);
};

// Verifies a file against a signature while its bytes arrive. `start` checks everything that does not
// depend on the file (the key id and the trusted comment's global signature), so a download can be
// refused before it begins; `finish` then checks the file signature. A prehashed signature needs only
// a running hash; a legacy one keeps the bytes until `finish`.
class SignatureVerifier {
 public:
  static Result<SignatureVerifier> start(const PublicKey& key, const Signature& signature);

  void update(std::span<const std::uint8_t> chunk);
  // Call once, after the last chunk.
  Result<void> finish();

 private:
  SignatureVerifier(const PublicKey& key, const Signature& signature);

  PublicKey key_;
  Signature signature_;
  crypto_generichash_state hash_{};
  std::vector<std::uint8_t> legacy_bytes_;
};

// Verifies a whole file at once.
Result<void> verify_signature(const PublicKey& key, const Signature& signature, std::span<const std::uint8_t> file);

}  // namespace weft::updater
