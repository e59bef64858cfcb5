// SipHash against the reference vectors, SHA-256 against FIPS 180-4 examples, and the
// content-security-policy hash text built from them.
#include <gtest/gtest.h>

#include <string>

#include "weft/asset_pack.hpp"
#include "weft/sha256.hpp"
#include "weft/siphash.hpp"

namespace {

// The reference key 00 01 .. 0f and messages 00 01 .. (n-1), as in the SipHash reference vectors.
constexpr std::uint64_t kK0 = 0x0706050403020100ULL;
constexpr std::uint64_t kK1 = 0x0f0e0d0c0b0a0908ULL;

std::string counting_message(int n) {
  std::string m;
  for (int i = 0; i < n; ++i) m += static_cast<char>(i);
  return m;
}

struct Vector64 {
  int length;
  std::uint64_t hash;
};
struct Vector128 {
  int length;
  std::uint64_t h1, h2;  // output bytes 0-7 and 8-15, little-endian
};

TEST(SipHash, TwoFourMatchesReferenceVectors) {
  // From the reference implementation's 64-bit and 128-bit tables (lengths cover the empty
  // message, partial and whole 8-byte words).
  for (const Vector64 v : {Vector64{0, 0x726fdb47dd0e0e31},
                           {1, 0x74f839c593dc67fd},
                           {7, 0xab0200f58b01d137},
                           {8, 0x93f5f5799a932462},
                           {15, 0xa129ca6149be45e5},
                           {63, 0x958a324ceb064572}})
    EXPECT_EQ((weft::siphash64<2, 4>(kK0, kK1, counting_message(v.length))), v.hash) << v.length;
  for (const Vector128 v : {Vector128{0, 0xe6a825ba047f81a3, 0x930255c71472f66d},
                            {1, 0x44af996bd8c187da, 0x45fc229b11597634},
                            {8, 0x61f55862baa9623b, 0xb49714f364e2830f},
                            {63, 0x4a83502f77d15051, 0x7cbd3f979a063e50}})
    EXPECT_EQ((weft::siphash128<2, 4>(kK0, kK1, counting_message(v.length))), (weft::SipHash128{v.h1, v.h2}))
        << v.length;
}

TEST(SipHash, OneThreeMatchesIndependentComputations) {
  // 64-bit, zero key: the reference implementation built for 1-3 rounds (CPython's string hash
  // with a zero secret gives the same values).
  for (const Vector64 v :
       {Vector64{0, 0xd1fba762150c532c}, {1, 0x68a914128e01e473}, {2, 0x010bac45c41e3669}, {63, 0x385d3e39e5f37359}})
    EXPECT_EQ((weft::siphash64<1, 3>(0, 0, counting_message(v.length))), v.hash) << v.length;
  // 128-bit, reference key: computed with a separate implementation checked against the 2-4 tables.
  for (const Vector128 v : {Vector128{0, 0xbea58827b2bc7ee7, 0x013030dd6adb62fd},
                            {7, 0xc3e0aaf223b98410, 0x77ab4808c82e2fa6},
                            {8, 0xb4dae3d5e1fe12aa, 0x99c7f935ab164f72},
                            {15, 0x6c52bdb205557ec1, 0x09017e1eeccd2129},
                            {63, 0x6f42fe4ee300584c, 0xad6052a70a6b9f07}})
    EXPECT_EQ(weft::siphash13_128(kK0, kK1, counting_message(v.length)), (weft::SipHash128{v.h1, v.h2})) << v.length;
}

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(Sha256, MatchesStandardExamplesAsCspSources) {
  struct Case {
    std::string input;
    std::string source;
  };
  const Case cases[] = {
      {"", "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='"},
      {"abc", "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='"},
      // 56 bytes: the length no longer fits the first padding block.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "'sha256-JI1qYdIGOLjlwCaTDD5gOaM85Flk/yFn9uzt1BnbBsE='"},
      {std::string(1000, 'a'), "'sha256-Qe3s5C1j6Nm/UVqbppMuHCDLyfWl0TRkWttdsblzfqM='"},
  };
  for (const Case& c : cases) {
    const std::string source = weft::csp_sha256_source(bytes_of(c.input));
    EXPECT_EQ(source, c.source) << c.input.size();
    EXPECT_EQ(source.size(), 53u);
  }
}

}  // namespace
