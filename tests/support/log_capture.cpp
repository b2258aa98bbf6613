// A sink that keeps formatted lines for tests to compare.
#include "support/log_capture.hpp"

#include <algorithm>
#include <condition_variable>

#include <spdlog/pattern_formatter.h>

#include "common/log.hpp"

namespace tarn::testing {

// Collects log lines in memory so that tests can compare them or wait for one. While a LogCapture
// lives, its sink is registered with the log module, and each message is stored as one formatted
// line. Logging threads and test threads share the line list under the mutex inherited from
// base_sink, so readers get a copy and waiters are woken after each addition.
class LogCapture::Sink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }
  bool wait_for_line(const std::string& line, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // The predicate is tested before sleeping, so a line logged earlier returns true at once. The
    // wait releases the mutex, which lets loggers add lines meanwhile.
    return added_.wait_for(lock, limit, [&] { return std::find(lines_.begin(), lines_.end(), line) != lines_.end(); });
  }

 protected:
  // base_sink calls this with mutex_ already held, so locking it here again would deadlock.
  void sink_it_(const spdlog::details::log_msg& msg) override {
    // Indexed by spdlog's level number, so the order matters; critical shares "ERROR" with err.
    static constexpr const char* kLevels[] = {"TRACE", "DEBUG", "INFO", "WARN", "ERROR", "ERROR", "OFF"};
    lines_.push_back(std::string(kLevels[msg.level]) + " " + std::string(msg.logger_name.data(), msg.logger_name.size()) +
                     ": " + std::string(msg.payload.data(), msg.payload.size()));
    added_.notify_all();
  }
  void flush_() override {}

 private:
  std::vector<std::string> lines_;
  std::condition_variable_any added_;
};

LogCapture::LogCapture() : sink_(std::make_shared<Sink>()) {
  log::set_level_for_all(spdlog::level::trace);
  log::add_sink(sink_);
}

LogCapture::~LogCapture() { log::remove_sink(sink_); }

std::vector<std::string> LogCapture::lines() const { return sink_->lines(); }

std::vector<std::string> LogCapture::messages(const std::string& target) const {
  std::vector<std::string> result;
  for (const std::string& line : sink_->lines()) {
    const auto space = line.find(' ');
    const std::string prefix = target + ": ";
    // For "INFO a::b: up" the space is at 4, so the prefix is compared from 5. Its ": " keeps
    // target "a" from matching "a::b".
    if (line.compare(space + 1, prefix.size(), prefix) == 0) result.push_back(line.substr(space + 1 + prefix.size()));
  }
  return result;
}

void LogCapture::clear() { sink_->clear(); }

bool LogCapture::wait_for_line(const std::string& line, std::chrono::milliseconds limit) const {
  return sink_->wait_for_line(line, limit);
}

}  // namespace tarn::testing
