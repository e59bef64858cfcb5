#pragma once
// Whole-buffer Brotli (RFC 7932): one complete stream per buffer.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "weft/result.hpp"

namespace weft {

// One complete stream of the bytes (an empty input gives the one-byte empty stream).
Result<std::vector<std::uint8_t>> brotli_compress(std::span<const std::uint8_t> bytes, int quality, int window_bits);

// The bytes of exactly one complete stream in a new buffer whose first capacity is the stream's
// own size; nothing when the stream is damaged, truncated or followed by stray bytes.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stream);

}  // namespace weft
