// The HTTP plug-in's address check: compiling the capability's two URL patterns, and checking one address.
#include <benchmark/benchmark.h>

#include "net/url_pattern.hpp"

namespace {

constexpr const char* kAppPattern = "https://app.brenox.com/**";
constexpr const char* kSubdomainPattern = "https://*.brenox.com/**";

void BM_ParseBothPatterns(benchmark::State& state) {
  for (auto _ : state) {
    auto app = weft::http::UrlPattern::parse(kAppPattern);
    auto subdomains = weft::http::UrlPattern::parse(kSubdomainPattern);
    benchmark::DoNotOptimize(app);
    benchmark::DoNotOptimize(subdomains);
  }
}
BENCHMARK(BM_ParseBothPatterns);

// One fetch's check: the address against the first pattern, then the second, as the plug-in does.
void BM_CheckAddress(benchmark::State& state, const char* address) {
  const auto app = weft::http::UrlPattern::parse(kAppPattern).value();
  const auto subdomains = weft::http::UrlPattern::parse(kSubdomainPattern).value();
  for (auto _ : state) {
    const bool admitted = app.matches(address) || subdomains.matches(address);
    benchmark::DoNotOptimize(admitted);
  }
}
BENCHMARK_CAPTURE(BM_CheckAddress, app_host, "https://app.brenox.com/api/v1/workspaces/42/items?page=2&sort=name");
BENCHMARK_CAPTURE(BM_CheckAddress, subdomain, "https://files.eu.brenox.com/download/report%202024.pdf");
BENCHMARK_CAPTURE(BM_CheckAddress, refused, "https://brenox.com.evil.test/api/v1/items");

}  // namespace

BENCHMARK_MAIN();
