#pragma once
// Whole-buffer Brotli (RFC 7932) decompression: one complete stream per buffer. (Compression is
// the build step's and lives with the packer, so that the program does not carry the encoder.)
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace weft {

// The bytes of exactly one complete stream in a new buffer whose first capacity is the stream's
// own size; nothing when the stream is damaged, truncated or followed by stray bytes.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stream);

}  // namespace weft
