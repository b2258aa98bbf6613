// A console reporter that remembers each benchmark's time per iteration, so a
// benchmark program can print how two of them compare after the runs.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace tarn::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        times_[run.run_name.function_name] = run.GetAdjustedRealTime();
        // With arguments, also under the full name ("BM_Channel/1024").
        times_[run.benchmark_name()] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Time per iteration of a benchmark function, or of one of its argument
  // runs by full name, in its display unit.
  std::optional<double> time_of(const std::string& function_name) const {
    const auto found = times_.find(function_name);
    if (found == times_.end() || found->second <= 0) return std::nullopt;
    return found->second;
  }

 private:
  std::map<std::string, double> times_;
};

// The main of a benchmark program: runs the benchmarks the command line
// selects, then lets `compare` print how they relate.
inline int run_and_compare(int argc, char** argv, const std::function<void(const RatioReporter&)>& compare) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  compare(reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace tarn::bench
