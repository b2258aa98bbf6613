// A budget of log lines for an event that any peer can repeat at will: at
// most a number of lines per period, and the first line written after some
// were held back says how many ("dropped=N").
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string_view>

#include <spdlog/common.h>

#include "common/log.hpp"

namespace tarn::log {

class LogRate {
 public:
  using Clock = std::chrono::steady_clock;

  LogRate(std::size_t lines, Clock::duration period) : lines_(lines), period_(period) {}

  // None when this line is to be dropped; otherwise how many were dropped
  // since the last line let through.
  std::optional<std::size_t> admit(Clock::time_point now = Clock::now());

 private:
  const std::size_t lines_;
  const Clock::duration period_;
  std::mutex mutex_;
  std::optional<Clock::time_point> window_start_;
  std::size_t written_ = 0;
  std::size_t dropped_ = 0;
};

// Writes the message at the level unless the rate holds it back.
void write_limited(const Logger& logger, spdlog::level::level_enum level, LogRate& rate, std::string_view message,
                   LogRate::Clock::time_point now = LogRate::Clock::now());

}  // namespace tarn::log
