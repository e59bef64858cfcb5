#pragma once
// The build side of the asset table: compresses files, computes the script hashes and the
// perfect-hash index, and lays paths and streams out in one blob.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "weft/asset_table.hpp"
#include "weft/result.hpp"

namespace weft {

struct PackFile {
  std::string key;  // "/" followed by the path
  std::vector<std::uint8_t> bytes;
};

struct PackOptions {
  int quality = 10;        // Brotli quality, 0 to 11: 11 packs a few tenths of a percent smaller, twice as slowly
  int window_bits = 22;    // Brotli window, 10 to 24
  unsigned threads = 0;    // compression threads; 0 uses every core
  std::uint64_t seed = 0;  // start of the hash-key search
};

// A packed table in memory. Move-only: script_hashes views script_hash_texts.
struct PackedTable {
  std::uint64_t hash_key = 0;
  std::vector<Displacement> displacements;
  std::vector<AssetRecord> records;  // one per slot
  std::vector<std::uint8_t> blob;    // every path, then every stream
  std::vector<std::string> script_hash_texts;
  std::vector<CspHash> script_hashes;
  std::uint64_t unpacked_size = 0;  // total bytes of the files before compression

  PackedTable() = default;
  PackedTable(PackedTable&&) = default;
  PackedTable& operator=(PackedTable&&) = default;
  PackedTable(const PackedTable&) = delete;
  PackedTable& operator=(const PackedTable&) = delete;

  // A descriptor over this table's own storage (valid while the table lives); no page hashes.
  AssetTableDescriptor descriptor() const;
};

// Whether a key names a script whose hash goes into the script hash list.
bool is_script_key(std::string_view key);

// "'sha256-<Base64 of the SHA-256 digest>'", a content-security-policy hash source.
std::string csp_sha256_source(std::span<const std::uint8_t> bytes);

// Packs the files in the given (visiting) order; the script hash list follows that order.
Result<PackedTable> pack_assets(std::span<const PackFile> files, const PackOptions& options);

}  // namespace weft
