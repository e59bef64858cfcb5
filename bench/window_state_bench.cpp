// Cost of reading the window-state file as its size grows: the reading must stay linear in the
// number of labels (twice the labels, twice the time), up to the 1 MiB that the plug-in reads.
#include <benchmark/benchmark.h>

#include <string>

#include "window_state/window_states.hpp"

namespace {

std::string state_file(int labels) {
  std::string text = "{";
  for (int i = 0; i < labels; ++i)
    text += "\"window-" + std::to_string(1700000000000 + i) + "\": {\"width\": 800, \"height\": 600},";
  text.back() = '}';
  return text;
}

void BM_ReadStateFile(benchmark::State& state) {
  const std::string text = state_file(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(weft::plugins::window_state::parse_states(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.SetComplexityN(state.range(0));
}
// 20,000 labels are about 1 MiB.
BENCHMARK(BM_ReadStateFile)->RangeMultiplier(4)->Range(16, 16384)->Complexity()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
