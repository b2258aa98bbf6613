// CPU time and context switches of a chosen set of this process's threads,
// read from /proc (Linux): a benchmark can charge a pipeline only with the
// threads that run it, not with the fake peer or the observer beside it.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tarn::bench {

struct Usage {
  double cpu_seconds = 0;
  std::int64_t voluntary_switches = 0;
  std::int64_t involuntary_switches = 0;

  Usage operator-(const Usage& earlier) const {
    return Usage{cpu_seconds - earlier.cpu_seconds, voluntary_switches - earlier.voluntary_switches,
                 involuntary_switches - earlier.involuntary_switches};
  }
  Usage& operator+=(const Usage& more) {
    cpu_seconds += more.cpu_seconds;
    voluntary_switches += more.voluntary_switches;
    involuntary_switches += more.involuntary_switches;
    return *this;
  }
};

// The ids of this process's threads, ascending.
inline std::vector<pid_t> thread_ids() {
  std::vector<pid_t> ids;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    ids.push_back(static_cast<pid_t>(std::stol(entry.path().filename().string())));
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

// The threads in `after` that `before` lacks: those started in between.
inline std::vector<pid_t> threads_started(const std::vector<pid_t>& before, const std::vector<pid_t>& after) {
  std::vector<pid_t> started;
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(started));
  return started;
}

// One thread's usage: the scheduler's exact time on a CPU (nanoseconds, first
// field of schedstat) and its context switch counts. A thread that has ended
// counts nothing.
inline Usage thread_usage(pid_t id) {
  Usage usage;
  const std::string task = "/proc/self/task/" + std::to_string(id);
  std::ifstream schedstat(task + "/schedstat");
  std::uint64_t on_cpu_ns = 0;
  if (schedstat >> on_cpu_ns) usage.cpu_seconds = static_cast<double>(on_cpu_ns) / 1e9;
  std::ifstream status(task + "/status");
  std::string key;
  while (status >> key) {
    if (key == "voluntary_ctxt_switches:") status >> usage.voluntary_switches;
    if (key == "nonvoluntary_ctxt_switches:") status >> usage.involuntary_switches;
  }
  return usage;
}

inline Usage threads_usage(const std::vector<pid_t>& ids) {
  Usage total;
  for (const pid_t id : ids) total += thread_usage(id);
  return total;
}

// The whole process: every thread, the ended ones included.
inline Usage process_usage() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return Usage{seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_nvcsw, usage.ru_nivcsw};
}

// The calling thread alone.
inline Usage calling_thread_usage() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return Usage{static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9, usage.ru_nvcsw,
               usage.ru_nivcsw};
}

}  // namespace tarn::bench
