// Captures log lines as "LEVEL target: message" while in scope, at every level.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <spdlog/sinks/base_sink.h>

namespace tarn::testing {

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Every line so far, oldest first, e.g. "INFO tarn_lcu::supervisor: connected".
  std::vector<std::string> lines() const;
  // The lines of one target only, without the level and target prefix.
  std::vector<std::string> messages(const std::string& target) const;
  void clear();
  // Whether the whole line ("WARN target: message") was logged, by now or
  // within `limit`.
  bool wait_for_line(const std::string& line, std::chrono::milliseconds limit) const;

 private:
  class Sink;
  std::shared_ptr<Sink> sink_;
};

}  // namespace tarn::testing
