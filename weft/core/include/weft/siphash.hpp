#pragma once
// SipHash, generic over its compression (C) and finalisation (D) rounds, with the 64-bit and the
// 128-bit output. The asset index uses SipHash-1-3 with the 128-bit output.
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace weft {

// The 128-bit result as two 64-bit halves: h1 is the first eight output bytes (little-endian),
// h2 the last eight.
struct SipHash128 {
  std::uint64_t h1 = 0;
  std::uint64_t h2 = 0;
  friend bool operator==(const SipHash128&, const SipHash128&) = default;
};

namespace siphash_detail {

inline std::uint64_t load_le64(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = std::byteswap(v);
  return v;
}

struct State {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }
  template <int Rounds>
  void rounds() {
    for (int i = 0; i < Rounds; ++i) round();
  }
  std::uint64_t fold() const { return v0 ^ v1 ^ v2 ^ v3; }
};

// Initialises the state and absorbs the whole message, including the final length block.
template <int C>
State absorb(std::uint64_t k0, std::uint64_t k1, std::string_view message, bool wide) {
  State s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
          k1 ^ 0x7465646279746573ULL};
  if (wide) s.v1 ^= 0xee;
  const char* p = message.data();
  const std::size_t full = message.size() & ~std::size_t{7};
  for (std::size_t i = 0; i < full; i += 8) {
    const std::uint64_t m = load_le64(p + i);
    s.v3 ^= m;
    s.rounds<C>();
    s.v0 ^= m;
  }
  std::uint64_t last = static_cast<std::uint64_t>(message.size()) << 56;
  for (std::size_t i = full; i < message.size(); ++i)
    last |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) << (8 * (i - full));
  s.v3 ^= last;
  s.rounds<C>();
  s.v0 ^= last;
  return s;
}

}  // namespace siphash_detail

template <int C, int D>
std::uint64_t siphash64(std::uint64_t k0, std::uint64_t k1, std::string_view message) {
  siphash_detail::State s = siphash_detail::absorb<C>(k0, k1, message, false);
  s.v2 ^= 0xff;
  s.rounds<D>();
  return s.fold();
}

template <int C, int D>
SipHash128 siphash128(std::uint64_t k0, std::uint64_t k1, std::string_view message) {
  siphash_detail::State s = siphash_detail::absorb<C>(k0, k1, message, true);
  s.v2 ^= 0xee;
  s.rounds<D>();
  SipHash128 out;
  out.h1 = s.fold();
  s.v1 ^= 0xdd;
  s.rounds<D>();
  out.h2 = s.fold();
  return out;
}

inline SipHash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, std::string_view message) {
  return siphash128<1, 3>(k0, k1, message);
}

}  // namespace weft
