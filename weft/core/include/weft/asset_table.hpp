#pragma once
// The descriptor of a packed asset table: references to static data written by the build step.
// Paths and compressed streams lie in one blob; the small tables locate them in place.
#include <cstdint>
#include <span>
#include <string_view>

#include "weft/assets.hpp"
#include "weft/perfect_hash.hpp"

namespace weft {

// Where one entry's path and its Brotli stream lie in the blob.
struct AssetRecord {
  std::uint32_t path_offset = 0;
  std::uint32_t path_size = 0;
  std::uint32_t stored_offset = 0;
  std::uint32_t stored_size = 0;
};

// The hashes of one page's own inline scripts and styles.
struct PageHashes {
  std::string_view page;
  std::span<const CspHash> hashes;
};

struct AssetTableDescriptor {
  // The index: SipHash-1-3 key and displacement pairs; records holds one entry per slot.
  std::uint64_t hash_key = 0;
  std::span<const Displacement> displacements;
  std::span<const AssetRecord> records;
  std::span<const std::uint8_t> blob;
  // One hash per script, in the order the build step visited the files.
  std::span<const CspHash> script_hashes;
  // Page path -> its inline hashes, indexed like the table under the same hash key.
  std::span<const Displacement> page_displacements;
  std::span<const PageHashes> pages;
};

}  // namespace weft
