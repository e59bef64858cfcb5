#pragma once
// A hash-displace-compress perfect hash over path texts: one keyed SipHash-1-3 of the path picks
// a displacement pair, the pair places the path in its own slot. Lookups never probe.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "weft/result.hpp"
#include "weft/siphash.hpp"

namespace weft {

struct Displacement {
  std::uint32_t d1 = 0;
  std::uint32_t d2 = 0;
};

// The three 32-bit parts of a path's hash: g chooses the displacement pair, f1 and f2 are mixed
// with it into the slot.
struct PathHash {
  std::uint32_t g = 0;
  std::uint32_t f1 = 0;
  std::uint32_t f2 = 0;
};

inline PathHash hash_path(std::uint64_t key, std::string_view path) {
  const SipHash128 h = siphash13_128(0, key, path);
  return {static_cast<std::uint32_t>(h.h1 >> 32), static_cast<std::uint32_t>(h.h1), static_cast<std::uint32_t>(h.h2)};
}

// The slot that one displacement pair gives a hashed path in a table of slot_count entries.
// The sum and product wrap in 32 bits before the reduction.
inline std::uint32_t displaced_slot(const PathHash& h, Displacement d, std::uint32_t slot_count) {
  return (d.d2 + h.f1 * d.d1 + h.f2) % slot_count;
}

// The slot of a hashed path; the table must not be empty.
inline std::uint32_t slot_of(const PathHash& h, std::span<const Displacement> displacements, std::uint32_t slot_count) {
  return displaced_slot(h, displacements[h.g % displacements.size()], slot_count);
}

// One displacement pair per five entries, rounded up.
constexpr std::size_t displacement_count(std::size_t entries) { return (entries + 4) / 5; }

struct PerfectHash {
  std::uint64_t key = 0;
  std::vector<Displacement> displacements;
  std::vector<std::uint32_t> slots;  // the slot of each path, in the order the paths were given
};

// Chooses a hash key and the displacement pairs that give each path its own slot. The search is
// deterministic: the same paths and seed always give the same result. Fails on duplicate paths.
Result<PerfectHash> build_perfect_hash(std::span<const std::string_view> paths, std::uint64_t seed);

}  // namespace weft
