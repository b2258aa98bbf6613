// Writing a full champion-select State as the JSON devices receive, against
// nlohmann's dump of a JSON value of the same content. Prints the ratio after
// the runs: how many of our writes cost as much as one dump.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "common/json.hpp"
#include "core/view/state_json.hpp"
#include "ratio_reporter.hpp"
#include "support/sample_state.hpp"

namespace {

// Five players a side, as in a normal game.
const tarn::core::State& full_state() {
  static const tarn::core::State state = tarn::testing::sample_state(5);
  return state;
}

// The same content as a JSON value, built once outside the timed loop.
const tarn::json::Value& equal_value() {
  static const tarn::json::Value value = *tarn::json::parse(tarn::core::to_json(full_state()));
  return value;
}

void BM_WriteStateJson(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = tarn::core::to_json(full_state());
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_WriteStateJson);

void BM_DumpEqualValue(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = equal_value().dump();
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_DumpEqualValue);

void print_ratio(const tarn::bench::RatioReporter& reporter) {
  const auto write = reporter.time_of("BM_WriteStateJson");
  const auto dump = reporter.time_of("BM_DumpEqualValue");
  if (!write || !dump) return;
  std::printf("state JSON: %zu bytes; State write %.0f ns, value dump %.0f ns; dump / write = %.2f\n",
              tarn::core::to_json(full_state()).size(), *write, *dump, *dump / *write);
}

}  // namespace

int main(int argc, char** argv) { return tarn::bench::run_and_compare(argc, argv, print_ratio); }
