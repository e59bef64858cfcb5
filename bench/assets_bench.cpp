// The asset table over a generated tree shaped like the built web client (about 2,000 files and
// 75 MB): lookup cost, serving throughput against plain Brotli decompression of the same streams,
// and the cost of packing.
//
//   assets_bench [benchmark flags]        run the benchmarks
//   assets_bench --write-tree=DIR         write the generated tree to DIR (for timing pack_assets
//                                         and measuring the size of a program that embeds it)
#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <random>
#include <string>

#include "weft/asset_pack.hpp"
#include "weft/embedded_assets.hpp"
#include "weft/serve_asset.hpp"

// Counts heap allocations, to show that a lookup makes none. (The library's operator delete
// releases with free, which matches.)
static std::atomic<std::uint64_t> g_allocations{0};
void* operator new(std::size_t size) {
  ++g_allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

namespace {

constexpr std::uint64_t kTargetBytes = 75'000'000;

// Text that compresses like bundled JavaScript: identifiers drawn from one shared vocabulary
// with Zipf-like frequencies, punctuation, and phrases repeated from earlier in the file.
class ScriptWriter {
 public:
  explicit ScriptWriter(std::mt19937_64& rng) : rng_(rng) {
    for (int i = 0; i < 4000; ++i) {
      std::string word;
      for (auto n = 2 + rng_() % 10; n > 0; --n) word += static_cast<char>((word.empty() ? 'a' : 'A') + rng_() % 26);
      vocabulary_.push_back(word);
      weights_.push_back((weights_.empty() ? 0.0 : weights_.back()) + 1.0 / (i + 1));
    }
  }

  std::string text(std::size_t size) {
    static const char kPunct[] = "(){}[];,.=.,;()=>!?:&|";
    std::string out;
    out.reserve(size + 256);
    while (out.size() < size) {
      if (out.size() > 512 && rng_() % 4 == 0) {
        const std::size_t length = 16 + rng_() % 120;
        const std::size_t from = rng_() % (out.size() - length);
        out.append(out, from, length);
      } else {
        out += vocabulary_[word_index()];
        out += kPunct[rng_() % (sizeof kPunct - 1)];
      }
    }
    out.resize(size);
    return out;
  }

 private:
  std::size_t word_index() {
    const double u = std::uniform_real_distribution<double>(0, weights_.back())(rng_);
    return static_cast<std::size_t>(std::lower_bound(weights_.begin(), weights_.end(), u) - weights_.begin());
  }

  std::mt19937_64& rng_;
  std::vector<std::string> vocabulary_;
  std::vector<double> weights_;
};

// A source map: the original source as text, then long VLQ mapping strings, which compress
// much less well than code.
std::string source_map_text(std::mt19937_64& rng, ScriptWriter& scripts, std::size_t size) {
  static const char kVlq[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out = R"({"version":3,"sources":["../src/index.ts"],"sourcesContent":[")" + scripts.text(size * 6 / 10) +
                    R"("],"mappings":")";
  while (out.size() < size) {
    for (auto n = 4 + rng() % 4; n > 0; --n) out += kVlq[rng() % 32];
    out += rng() % 8 ? ',' : ';';
  }
  out.resize(size);
  return out;
}

std::vector<std::uint8_t> random_bytes(std::mt19937_64& rng, std::size_t size) {
  std::vector<std::uint8_t> out(size);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

struct Kind {
  const char* folder;
  const char* extension;
  int count;
  double median;  // typical size in bytes before scaling; sizes spread log-normally around it
  enum { Text, Map, Binary } content;
};

// Counts as in the web client: mostly scripts, character maps, source maps, locales and images.
constexpr Kind kKinds[] = {
    {"/_app/immutable/chunks/", ".js", 600, 9000, Kind::Text},
    {"/_app/immutable/nodes/", ".js", 281, 6000, Kind::Text},
    {"/second-viewer/lib/", ".js", 188, 20000, Kind::Text},
    {"/pdfjs/build/", ".mjs", 6, 400000, Kind::Text},
    {"/pdfjs/build/", ".map", 151, 60000, Kind::Map},
    {"/pdfjs/web/cmaps/", ".bcmap", 336, 1200, Kind::Binary},
    {"/pdfjs/web/locale/", ".ftl", 112, 9000, Kind::Text},
    {"/ppe/", ".svg", 102, 5000, Kind::Text},
    {"/_app/immutable/assets/", ".css", 35, 8000, Kind::Text},
    {"/.well-known/", ".json", 29, 1500, Kind::Text},
    {"/avatars/", ".jpg", 21, 40000, Kind::Binary},
    {"/pdfjs/web/standard_fonts/", ".ttf", 40, 25000, Kind::Binary},
    {"/pdfjs/web/images/", ".png", 60, 5000, Kind::Binary},
};

std::vector<weft::PackFile> generate_tree() {
  std::mt19937_64 rng(2026);
  ScriptWriter scripts(rng);
  std::lognormal_distribution<double> spread(0.0, 0.9);
  struct Planned {
    const Kind* kind;
    std::string key;
    double size;
  };
  std::vector<Planned> planned;
  double total = 0;
  for (const Kind& kind : kKinds)
    for (int i = 0; i < kind.count; ++i) {
      const double size = kind.median * spread(rng);
      planned.push_back(
          {&kind, kind.folder + std::to_string(i) + "." + std::to_string(rng() % 100000) + kind.extension, size});
      total += size;
    }
  std::vector<weft::PackFile> files;
  const std::string start = "<!doctype html><html><head><script type=module src=/_app/start.js></script></head></html>";
  files.push_back({"/index.html", {start.begin(), start.end()}});
  for (const Planned& p : planned) {
    const auto size = static_cast<std::size_t>(p.size * static_cast<double>(kTargetBytes) / total);
    std::vector<std::uint8_t> bytes;
    if (p.kind->content == Kind::Binary) {
      bytes = random_bytes(rng, size);
    } else {
      const std::string text = p.kind->content == Kind::Map ? source_map_text(rng, scripts, size) : scripts.text(size);
      bytes.assign(text.begin(), text.end());
    }
    files.push_back({p.key, std::move(bytes)});
  }
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
  return files;
}

struct Tree {
  std::vector<weft::PackFile> files = generate_tree();
  weft::PackedTable table = std::move(*weft::pack_assets(files, {}));  // the build step's own settings
  weft::EmbeddedAssets assets{table.descriptor()};
  std::uint64_t unpacked = table.unpacked_size;
};

const Tree& tree() {
  static const Tree t;
  return t;
}

void BM_Lookup(benchmark::State& state) {
  const Tree& t = tree();
  std::vector<std::string> keys;
  for (const auto& f : t.files) keys.push_back(f.key);
  std::shuffle(keys.begin(), keys.end(), std::mt19937_64(1));
  std::size_t i = 0;
  const auto allocations_before = g_allocations.load();
  for (auto _ : state) {
    benchmark::DoNotOptimize(t.assets.find(keys[i]));
    if (++i == keys.size()) i = 0;
  }
  state.counters["allocations"] = static_cast<double>(g_allocations.load() - allocations_before);
}
BENCHMARK(BM_Lookup);

void BM_LookupMissing(benchmark::State& state) {
  const Tree& t = tree();
  const std::string key = "/_app/immutable/chunks/not-in-the-table.js";
  for (auto _ : state) benchmark::DoNotOptimize(t.assets.find(key));
}
BENCHMARK(BM_LookupMissing);

// Every file once per iteration: the provider's lookup and decompression into a fresh buffer.
void BM_GetAll(benchmark::State& state) {
  const Tree& t = tree();
  for (auto _ : state)
    for (const auto& f : t.files) benchmark::DoNotOptimize(t.assets.get(f.key));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.unpacked));
}
BENCHMARK(BM_GetAll)->Unit(benchmark::kMillisecond)->MinTime(3);

// The same, through the full request path: decoding, fallback order and content type.
void BM_ServeAll(benchmark::State& state) {
  const Tree& t = tree();
  for (auto _ : state)
    for (const auto& f : t.files) benchmark::DoNotOptimize(weft::serve_asset(t.assets, f.key));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.unpacked));
}
BENCHMARK(BM_ServeAll)->Unit(benchmark::kMillisecond)->MinTime(3);

// The baseline: one-shot Brotli decompression of the same streams into buffers of known size.
void BM_PlainBrotliAll(benchmark::State& state) {
  const Tree& t = tree();
  for (auto _ : state)
    for (const auto& f : t.files) {
      const auto entry = t.assets.find(f.key);
      std::vector<std::uint8_t> out(f.bytes.size());
      std::size_t size = out.size();
      BrotliDecoderDecompress(entry->stored.size(), entry->stored.data(), &size, out.data());
      benchmark::DoNotOptimize(out.data());
    }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.unpacked));
}
BENCHMARK(BM_PlainBrotliAll)->Unit(benchmark::kMillisecond)->MinTime(3);

// Packing the whole tree at several Brotli qualities (every core compresses).
void BM_Pack(benchmark::State& state) {
  const Tree& t = tree();
  std::uint64_t packed = 0;
  for (auto _ : state) {
    auto table = weft::pack_assets(t.files, {.quality = static_cast<int>(state.range(0))});
    packed = table->blob.size();
  }
  state.counters["packed_MB"] = static_cast<double>(packed) / 1e6;
  state.counters["unpacked_MB"] = static_cast<double>(t.unpacked) / 1e6;
  state.counters["ratio"] = static_cast<double>(packed) / static_cast<double>(t.unpacked);
}
BENCHMARK(BM_Pack)->Arg(5)->Arg(10)->Arg(11)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

int write_tree(const std::filesystem::path& dir) {
  for (const auto& f : generate_tree()) {
    const std::filesystem::path path = dir / f.key.substr(1);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(f.bytes.data()), static_cast<std::streamsize>(f.bytes.size()));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::string_view arg = argv[i]; arg.starts_with("--write-tree="))
      return write_tree(std::string(arg.substr(std::string_view("--write-tree=").size())));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
