/*
 * Counts lines in fixed windows, each opened by the first request after the last one ran out, and
 * hands the number of held-back lines to the next line written.
 */
#include "common/log_rate.hpp"

#include <string>
#include <utility>

namespace tarn::log {

std::optional<std::size_t> LogRate::admit(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (!window_start_ || now - *window_start_ >= period_) {
    window_start_ = now;
    written_ = 0;
  }
  if (written_ == lines_) {
    ++dropped_;
    return std::nullopt;
  }
  ++written_;
  return std::exchange(dropped_, 0);
}

void write_limited(const Logger& logger, spdlog::level::level_enum level, LogRate& rate, std::string_view message,
                   LogRate::Clock::time_point now) {
  // The level check comes first, so a line the logger filters out neither uses up the budget nor
  // counts as dropped.
  if (!logger->should_log(level)) return;
  const std::optional<std::size_t> dropped = rate.admit(now);
  if (!dropped) return;
  if (*dropped == 0) {
    logger->log(level, message);
  } else {
    logger->log(level, with_fields(message, {{"dropped", std::to_string(*dropped)}}));
  }
}

}  // namespace tarn::log
