#include "weft/asset_pack.hpp"

#include <brotli/encode.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <numeric>
#include <optional>
#include <thread>

#include "weft/sha256.hpp"
#include "weft/utf8.hpp"

namespace weft {
namespace {

// One complete stream of the bytes (an empty input gives the one-byte empty stream).
Result<std::vector<std::uint8_t>> brotli_compress(std::span<const std::uint8_t> bytes, int quality, int window_bits) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(bytes.size()));
  std::size_t size = out.size();
  if (out.empty() ||
      !BrotliEncoderCompress(quality, window_bits, BROTLI_MODE_GENERIC, bytes.size(), bytes.data(), &size, out.data()))
    return fail("Brotli could not compress a buffer of " + std::to_string(bytes.size()) + " bytes");
  out.resize(size);
  return out;
}

// Compresses every file on a few threads, largest files first so that no big file starts last
// and keeps one thread busy alone. The result does not depend on the thread count.
Result<std::vector<std::vector<std::uint8_t>>> compress_all(std::span<const PackFile> files,
                                                            const PackOptions& options) {
  std::vector<std::vector<std::uint8_t>> streams(files.size());
  std::vector<std::optional<Error>> errors(files.size());
  std::vector<std::size_t> order(files.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return files[a].bytes.size() > files[b].bytes.size(); });
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t n = next++; n < files.size(); n = next++) {
      const std::size_t i = order[n];
      auto stream = brotli_compress(files[i].bytes, options.quality, options.window_bits);
      if (stream)
        streams[i] = std::move(*stream);
      else
        errors[i] = stream.error();
    }
  };
  const unsigned threads = options.threads ? options.threads : std::max(1u, std::thread::hardware_concurrency());
  {
    std::vector<std::jthread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
  }
  for (std::size_t i = 0; i < files.size(); ++i)
    if (errors[i]) return fail(files[i].key + ": " + errors[i]->message);
  return streams;
}

}  // namespace

bool is_script_key(std::string_view key) { return key.ends_with(".js") || key.ends_with(".mjs"); }

std::string csp_sha256_source(std::span<const std::uint8_t> bytes) { return "'sha256-" + base64(sha256(bytes)) + "'"; }

AssetTableDescriptor PackedTable::descriptor() const {
  AssetTableDescriptor d;
  d.hash_key = hash_key;
  d.displacements = displacements;
  d.records = records;
  d.blob = blob;
  d.script_hashes = script_hashes;
  return d;
}

Result<PackedTable> pack_assets(std::span<const PackFile> files, const PackOptions& options) {
  std::vector<std::string_view> keys;
  keys.reserve(files.size());
  for (const PackFile& f : files) {
    if (!f.key.starts_with('/') || !is_utf8(f.key))
      return fail("asset key must be UTF-8 text with a leading \"/\": " + f.key);
    keys.push_back(f.key);
  }
  auto index = build_perfect_hash(keys, options.seed);
  if (!index) return std::unexpected(index.error());
  auto streams = compress_all(files, options);
  if (!streams) return std::unexpected(streams.error());

  PackedTable table;
  table.hash_key = index->key;
  table.displacements = std::move(index->displacements);
  table.records.resize(files.size());
  std::vector<std::size_t> in_slot(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) in_slot[index->slots[i]] = i;

  // Paths first, so that the comparisons of lookups stay in one small region; then the streams.
  std::uint64_t blob_size = 0;
  for (std::size_t i = 0; i < files.size(); ++i) blob_size += files[i].key.size() + (*streams)[i].size();
  if (blob_size > std::numeric_limits<std::uint32_t>::max()) return fail("the packed assets exceed 4 GiB");
  table.blob.reserve(blob_size);
  for (std::size_t slot = 0; slot < files.size(); ++slot) {
    const std::string& key = files[in_slot[slot]].key;
    table.records[slot].path_offset = static_cast<std::uint32_t>(table.blob.size());
    table.records[slot].path_size = static_cast<std::uint32_t>(key.size());
    table.blob.insert(table.blob.end(), key.begin(), key.end());
  }
  for (std::size_t slot = 0; slot < files.size(); ++slot) {
    const auto& stream = (*streams)[in_slot[slot]];
    table.records[slot].stored_offset = static_cast<std::uint32_t>(table.blob.size());
    table.records[slot].stored_size = static_cast<std::uint32_t>(stream.size());
    table.blob.insert(table.blob.end(), stream.begin(), stream.end());
  }

  for (const PackFile& f : files) {
    table.unpacked_size += f.bytes.size();
    if (is_script_key(f.key)) table.script_hash_texts.push_back(csp_sha256_source(f.bytes));
  }
  for (const std::string& text : table.script_hash_texts) table.script_hashes.push_back({CspHash::Kind::Script, text});
  return table;
}

}  // namespace weft
