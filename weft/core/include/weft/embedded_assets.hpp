#pragma once
// The asset provider over a packed table compiled into the program.
#include "weft/asset_table.hpp"
#include "weft/assets.hpp"

namespace weft {

class EmbeddedAssets final : public AssetProvider {
 public:
  explicit EmbeddedAssets(const AssetTableDescriptor& table) : table_(table) {}

  // The entry stored under exactly this key, without unpacking it: one hash, one displacement
  // read, one comparison, no allocation.
  std::optional<AssetEntry> find(std::string_view key) const;

  // Unpacks the stream again on every call; nothing is cached.
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const override;
  // In slot order.
  std::vector<AssetEntry> entries() const override;
  std::vector<CspHash> csp_hashes(std::string_view page) const override;

 private:
  AssetEntry entry_at(std::size_t slot) const;

  AssetTableDescriptor table_;
};

}  // namespace weft
