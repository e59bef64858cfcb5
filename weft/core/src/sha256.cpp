#include "weft/sha256.hpp"

#include <sodium.h>

namespace weft {

// Both are libsodium's. Neither needs constant time: the digests are of public bytes (our own
// scripts, an icon file), and the Base64 text is of such a digest.

Sha256Digest sha256(std::span<const std::uint8_t> bytes) {
  static_assert(std::tuple_size_v<Sha256Digest> == crypto_hash_sha256_BYTES);
  Sha256Digest digest;
  crypto_hash_sha256(digest.data(), bytes.data(), bytes.size());
  return digest;
}

std::string base64(std::span<const std::uint8_t> bytes) {
  const std::size_t size = sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  std::string out(size, '\0');
  sodium_bin2base64(out.data(), size, bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(size - 1);  // the terminating NUL
  return out;
}

}  // namespace weft
