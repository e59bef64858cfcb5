// Cost of building the command authority when the application context is built (catalogues, their
// check, the command set resolved by the build step), of resolving the capability (which the build
// step does) and of the check every command call makes.
#include <benchmark/benchmark.h>

#include "brenox/capability.hpp"
#include "brenox/grants.hpp"

namespace {

void BM_BuildCatalogues(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(brenox::build_catalogues());
}
BENCHMARK(BM_BuildCatalogues)->Unit(benchmark::kMicrosecond);

void BM_CheckCatalogues(benchmark::State& state) {
  const auto catalogues = brenox::build_catalogues();
  for (auto _ : state) benchmark::DoNotOptimize(weft::check_catalogues(catalogues));
}
BENCHMARK(BM_CheckCatalogues)->Unit(benchmark::kMicrosecond);

void BM_ResolvedCommandSet(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(brenox::resolved_command_set());
}
BENCHMARK(BM_ResolvedCommandSet)->Unit(benchmark::kMicrosecond);

void BM_ResolveCapability(benchmark::State& state) {
  const auto catalogues = brenox::build_catalogues();
  const auto capability = *brenox::program_capability();
  for (auto _ : state) benchmark::DoNotOptimize(weft::resolve_capability(capability, catalogues));
}
BENCHMARK(BM_ResolveCapability)->Unit(benchmark::kMicrosecond);

// Everything the context build does for the authority; the target is well under 1 ms.
void BM_BuildAuthority(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(brenox::build_authority());
}
BENCHMARK(BM_BuildAuthority)->Unit(benchmark::kMicrosecond);

void BM_AdmitCommand(benchmark::State& state) {
  const auto authority = brenox::build_authority();
  const weft::Caller caller{"window-3-1700000000000", "window-3-1700000000000", true, ""};
  for (auto _ : state) benchmark::DoNotOptimize(authority.admit_command("window", "minimize", caller));
}
BENCHMARK(BM_AdmitCommand);

void BM_RefuseCommand(benchmark::State& state) {
  const auto authority = brenox::build_authority();
  const weft::Caller caller{"main", "main", true, ""};
  for (auto _ : state) benchmark::DoNotOptimize(authority.admit_command("window", "destroy", caller));
}
BENCHMARK(BM_RefuseCommand);

}  // namespace

BENCHMARK_MAIN();
