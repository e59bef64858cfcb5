#include "weft/embedded_assets.hpp"

#include "weft/brotli.hpp"

namespace weft {

AssetEntry EmbeddedAssets::entry_at(std::size_t slot) const {
  const AssetRecord& r = table_.records[slot];
  return {std::string_view(reinterpret_cast<const char*>(table_.blob.data()) + r.path_offset, r.path_size),
          table_.blob.subspan(r.stored_offset, r.stored_size)};
}

std::optional<AssetEntry> EmbeddedAssets::find(std::string_view key) const {
  if (table_.records.empty()) return std::nullopt;
  const auto slot =
      slot_of(hash_path(table_.hash_key, key), table_.displacements, static_cast<std::uint32_t>(table_.records.size()));
  AssetEntry entry = entry_at(slot);
  if (entry.path != key) return std::nullopt;
  return entry;
}

std::optional<std::vector<std::uint8_t>> EmbeddedAssets::get(std::string_view key) const {
  const auto entry = find(key);
  if (!entry) return std::nullopt;
  return brotli_decompress(entry->stored);
}

std::vector<AssetEntry> EmbeddedAssets::entries() const {
  std::vector<AssetEntry> all;
  all.reserve(table_.records.size());
  for (std::size_t slot = 0; slot < table_.records.size(); ++slot) all.push_back(entry_at(slot));
  return all;
}

std::vector<CspHash> EmbeddedAssets::csp_hashes(std::string_view page) const {
  std::vector<CspHash> hashes(table_.script_hashes.begin(), table_.script_hashes.end());
  if (!table_.pages.empty()) {
    const auto slot = slot_of(hash_path(table_.hash_key, page), table_.page_displacements,
                              static_cast<std::uint32_t>(table_.pages.size()));
    const PageHashes& entry = table_.pages[slot];
    if (entry.page == page) hashes.insert(hashes.end(), entry.hashes.begin(), entry.hashes.end());
  }
  return hashes;
}

}  // namespace weft
