// What the end-to-end benchmarks keep of a run: the latency of every single
// delivery and the whole process's CPU time over the timed part
// (`process_usage`).
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "thread_usage.hpp"

namespace tarn::bench {

// The latency below which a fraction `p` of `latencies_us` lie (sorts them).
inline double percentile(std::vector<double>& latencies_us, double p) {
  if (latencies_us.empty()) return 0;
  std::sort(latencies_us.begin(), latencies_us.end());
  return latencies_us[static_cast<std::size_t>(p * static_cast<double>(latencies_us.size() - 1))];
}

struct LatencyRecord {
  std::vector<double> latencies_us;
  double cpu_seconds = 0;
  std::size_t count = 0;  // deliveries that the CPU time paid for

  double cpu_us_each() const { return count ? cpu_seconds * 1e6 / static_cast<double>(count) : 0; }
  double percentile(double p) { return bench::percentile(latencies_us, p); }
};

}  // namespace tarn::bench
