// A periodic tick for a task's wait loop, on a fixed schedule: ticks fall due
// at the start plus whole periods. What happens to ticks that fall due while
// nobody takes them is the interval's missed-tick rule.
#pragma once

#include <chrono>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>

namespace tarn {

using IntervalClock = std::chrono::steady_clock;

enum class MissedTicks {
  // A late tick is delivered once; the next falls due at the first point of
  // the schedule after the moment the late one was taken. Missed ticks are
  // dropped, so a slow consumer never gets a burst.
  skip,
  // Every missed tick is delivered, one after another, until the schedule
  // has caught up.
  burst,
};

// When the tick after one that was due at `due` and taken at `taken_at` falls
// due. `period` must be positive.
IntervalClock::time_point next_tick_due(IntervalClock::time_point due, IntervalClock::duration period,
                                        IntervalClock::time_point taken_at, MissedTicks rule);

struct IntervalOptions {
  MissedTicks missed = MissedTicks::skip;
  // How long after creation the first tick falls due.
  IntervalClock::duration first_after = IntervalClock::duration::zero();
};

class Interval {
 public:
  // A period of zero or less counts as the shortest period the clock has.
  Interval(boost::asio::any_io_executor executor, IntervalClock::duration period, IntervalOptions options = {});

  // Takes the tick if one is due at `now`; returns whether it did.
  bool try_tick(IntervalClock::time_point now = IntervalClock::now());

  // Waits until a tick is due, taking nothing: an abandoned wait loses no tick.
  // Throws operation_aborted when cancelled, as Asio's waits do.
  boost::asio::awaitable<void> wait_due();

  // Waits until a tick is due and takes it.
  boost::asio::awaitable<void> tick();

  IntervalClock::time_point due() const { return due_; }
  IntervalClock::duration period() const { return period_; }

 private:
  boost::asio::steady_timer timer_;
  IntervalClock::duration period_;
  MissedTicks missed_;
  IntervalClock::time_point due_;
};

}  // namespace tarn
