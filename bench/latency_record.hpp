// What the end-to-end benchmarks keep of a run: the latency of every single
// delivery and the whole process's CPU time over the timed part.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace tarn::bench {

// User and system time of every thread of this process so far.
inline double process_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct LatencyRecord {
  std::vector<double> latencies_us;
  double cpu_seconds = 0;
  std::size_t count = 0;  // deliveries that the CPU time paid for

  double cpu_us_each() const { return count ? cpu_seconds * 1e6 / static_cast<double>(count) : 0; }
  // The latency below which a fraction `p` of them lie.
  double percentile(double p) {
    if (latencies_us.empty()) return 0;
    std::sort(latencies_us.begin(), latencies_us.end());
    return latencies_us[static_cast<std::size_t>(p * static_cast<double>(latencies_us.size() - 1))];
  }
};

}  // namespace tarn::bench
