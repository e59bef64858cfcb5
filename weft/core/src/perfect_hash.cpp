#include "weft/perfect_hash.hpp"

#include <algorithm>
#include <numeric>

namespace weft {
namespace {

constexpr int kMaxKeyAttempts = 64;

// splitmix64: spreads consecutive attempt numbers over unrelated keys.
std::uint64_t mix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// Places every bucket under one key, largest buckets first (they are the hardest to fit while
// the table is still empty). Returns false when some bucket fits under no displacement pair.
bool place_buckets(const std::vector<PathHash>& hashes, PerfectHash& out) {
  const auto n = static_cast<std::uint32_t>(hashes.size());
  const std::size_t bucket_count = out.displacements.size();
  std::vector<std::vector<std::uint32_t>> buckets(bucket_count);
  for (std::uint32_t i = 0; i < n; ++i) buckets[hashes[i].g % bucket_count].push_back(i);
  std::vector<std::uint32_t> order(bucket_count);
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return buckets[a].size() > buckets[b].size(); });

  std::vector<bool> taken(n, false);
  std::vector<std::uint64_t> tried_in(n, 0);  // slot -> the last attempt that claimed it
  std::vector<std::uint32_t> candidate;
  std::uint64_t attempt = 0;
  for (const std::uint32_t b : order) {
    const auto& members = buckets[b];
    if (members.empty()) break;  // sorted by size: the rest are empty too
    bool placed = false;
    for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
      for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
        ++attempt;
        candidate.clear();
        const Displacement d{d1, d2};
        for (const std::uint32_t i : members) {
          const std::uint32_t slot = displaced_slot(hashes[i], d, n);
          if (taken[slot] || tried_in[slot] == attempt) break;
          tried_in[slot] = attempt;
          candidate.push_back(slot);
        }
        if (candidate.size() != members.size()) continue;
        for (std::size_t k = 0; k < members.size(); ++k) {
          taken[candidate[k]] = true;
          out.slots[members[k]] = candidate[k];
        }
        out.displacements[b] = d;
        placed = true;
      }
    }
    if (!placed) return false;
  }
  return true;
}

}  // namespace

Result<PerfectHash> build_perfect_hash(std::span<const std::string_view> paths, std::uint64_t seed) {
  if (paths.size() > UINT32_MAX) return fail("too many paths for a 32-bit slot index");
  std::vector<std::string_view> sorted(paths.begin(), paths.end());
  std::sort(sorted.begin(), sorted.end());
  if (auto dup = std::adjacent_find(sorted.begin(), sorted.end()); dup != sorted.end())
    return fail("duplicate path in the asset table: " + std::string(*dup));

  std::vector<PathHash> hashes(paths.size());
  for (int attempt = 0; attempt < kMaxKeyAttempts; ++attempt) {
    PerfectHash out;
    out.key = mix(seed + static_cast<std::uint64_t>(attempt));
    out.displacements.assign(displacement_count(paths.size()), Displacement{});
    out.slots.assign(paths.size(), 0);
    for (std::size_t i = 0; i < paths.size(); ++i) hashes[i] = hash_path(out.key, paths[i]);
    if (place_buckets(hashes, out)) return out;
  }
  return fail("no perfect hash found for the asset paths");
}

}  // namespace weft
