#pragma once
// The web client's files as the shell sees them: an asset provider answers lookups by key
// ("/index.html", always with one leading "/").
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace weft {

struct AssetEntry {
  std::string_view path;                 // key form, leading "/"
  std::span<const std::uint8_t> stored;  // the stored (compressed) bytes, in place
};

// A content-security-policy hash source, "'sha256-...'".
struct CspHash {
  enum class Kind { Script, Style };
  Kind kind;
  std::string_view text;
};

class AssetProvider {
 public:
  virtual ~AssetProvider() = default;
  // The unpacked bytes of one file in a new buffer, or nothing (absent or damaged).
  virtual std::optional<std::vector<std::uint8_t>> get(std::string_view key) const = 0;
  // Every entry, in the table's own order.
  virtual std::vector<AssetEntry> entries() const = 0;
  // The hashes a served page would need for a policy: every script hash, then the page's own.
  virtual std::vector<CspHash> csp_hashes(std::string_view page) const = 0;
  virtual void setup() const {}
};

// Finds nothing: the provider of a context without a packed web client.
class EmptyAssets final : public AssetProvider {
 public:
  std::optional<std::vector<std::uint8_t>> get(std::string_view) const override { return std::nullopt; }
  std::vector<AssetEntry> entries() const override { return {}; }
  std::vector<CspHash> csp_hashes(std::string_view) const override { return {}; }
};

// Straight (not premultiplied) RGBA pixels, rows top to bottom, borrowed from static data.
struct Icon {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

}  // namespace weft
