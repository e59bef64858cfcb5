#pragma once
// SHA-256 of a byte string, and the Base64 text (with padding) that
// content-security-policy hash sources use.
#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace weft {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::span<const std::uint8_t> bytes);

// Standard Base64 alphabet, "=" padding.
std::string base64(std::span<const std::uint8_t> bytes);

}  // namespace weft
