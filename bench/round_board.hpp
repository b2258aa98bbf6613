// The meeting point of a broadcast benchmark: the driver starts a round with
// the timer value that its event carries, each receiver reports the messages
// it has opened, and the board times the first message of the round that
// shows the value, per receiver, until all of them have it.
#pragma once

#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "latency_record.hpp"

namespace tarn::bench {

// The champion-select timer that a state message shows, if it shows one.
inline std::optional<std::uint64_t> shown_timer(std::string_view message) {
  constexpr std::string_view kKey = "\"time_left_ms\":";
  const auto at = message.find(kKey);
  if (at == std::string_view::npos) return std::nullopt;
  const char* first = message.data() + at + kKey.size();
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(first, message.data() + message.size(), value);
  if (error != std::errc{} || end == first) return std::nullopt;
  return value;
}

class RoundBoard {
 public:
  using Clock = std::chrono::steady_clock;

  explicit RoundBoard(std::size_t receivers)
      : receivers_(receivers), latencies_us_(receivers), last_round_(receivers, 0) {}

  // A receiver that is connected and waits for rounds.
  void ready() { count_one(); }
  // A receiver that cannot go on; the waits end at once.
  void fail(std::string why) {
    std::lock_guard lock(mutex_);
    if (failure_.empty()) failure_ = std::move(why);
    all_done_.notify_all();
  }

  // Called right before the event of the round is sent.
  void start_round(std::uint64_t timer) {
    {
      std::lock_guard lock(mutex_);
      done_ = 0;
    }
    timer_.store(timer);
    round_.fetch_add(1);
    started_ns_.store(Clock::now().time_since_epoch().count());
  }

  // Whether every receiver is ready, or has its message of the round, within
  // `limit`.
  bool wait_all(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return all_done_.wait_for(lock, limit, [&] { return done_ == receivers_ || !failure_.empty(); }) &&
           failure_.empty();
  }
  std::string failure() const {
    std::lock_guard lock(mutex_);
    return failure_.empty() ? "a receiver did not get its message in time" : failure_;
  }

  // A whole message opened by receiver `index`, on that receiver's thread.
  void opened(std::size_t index, std::string_view message) {
    const auto timer = shown_timer(message);
    if (!timer || *timer != timer_.load()) return;
    const std::uint64_t round = round_.load();
    if (last_round_[index] == round) return;
    last_round_[index] = round;
    const auto now_ns = Clock::now().time_since_epoch().count();
    latencies_us_[index].push_back(static_cast<double>(now_ns - started_ns_.load()) / 1e3);
    if (index == 0) first_receiver_messages_.emplace_back(message);
    count_one();
  }

  // Every latency so far, with the CPU time they cost; read once the rounds
  // are over.
  LatencyRecord record(double cpu_seconds) const {
    LatencyRecord record;
    for (const auto& latencies : latencies_us_) {
      record.latencies_us.insert(record.latencies_us.end(), latencies.begin(), latencies.end());
    }
    record.count = record.latencies_us.size();
    record.cpu_seconds = cpu_seconds;
    return record;
  }
  // What the first receiver opened of each round, in round order.
  const std::vector<std::string>& first_receiver_messages() const { return first_receiver_messages_; }

 private:
  void count_one() {
    std::lock_guard lock(mutex_);
    if (++done_ == receivers_) all_done_.notify_all();
  }

  const std::size_t receivers_;
  mutable std::mutex mutex_;
  std::condition_variable all_done_;
  std::size_t done_ = 0;
  std::string failure_;

  std::atomic<std::uint64_t> timer_ = 0;
  std::atomic<std::uint64_t> round_ = 0;
  std::atomic<Clock::rep> started_ns_ = 0;
  // Each receiver's own slots, touched only from its thread during the rounds.
  std::vector<std::vector<double>> latencies_us_;
  std::vector<std::uint64_t> last_round_;
  std::vector<std::string> first_receiver_messages_;
};

}  // namespace tarn::bench
