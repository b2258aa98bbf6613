// The schedule arithmetic and the timer wait of Interval.
#include "common/interval.hpp"

#include <algorithm>

#include <boost/asio/use_awaitable.hpp>

namespace tarn {

// Moves a due time along a fixed schedule. try_tick takes a tick by advancing due_ through
// next_tick_due, while wait_due only reads due_, so tick alternates the two until a tick is taken.
// Steps are whole periods from the old due time, so late taking causes no drift.
IntervalClock::time_point next_tick_due(IntervalClock::time_point due, IntervalClock::duration period,
                                        IntervalClock::time_point taken_at, MissedTicks rule) {
  if (rule == MissedTicks::burst || taken_at < due) return due + period;
  // The first point of the schedule strictly after the moment of taking.
  const auto periods_passed = (taken_at - due) / period;
  // With due 0 and period 10, taking at 25 gives (2 + 1) * 10 = 30; taking at exactly 20 also
  // gives 30.
  return due + (periods_passed + 1) * period;
}

Interval::Interval(boost::asio::any_io_executor executor, IntervalClock::duration period, IntervalOptions options)
    : timer_(std::move(executor)),
      period_(std::max(period, IntervalClock::duration(1))),
      missed_(options.missed),
      due_(IntervalClock::now() + std::max(options.first_after, IntervalClock::duration::zero())) {}

bool Interval::try_tick(IntervalClock::time_point now) {
  if (now < due_) return false;
  due_ = next_tick_due(due_, period_, now, missed_);
  return true;
}

boost::asio::awaitable<void> Interval::wait_due() {
  if (IntervalClock::now() >= due_) co_return;
  timer_.expires_at(due_);
  co_await timer_.async_wait(boost::asio::use_awaitable);
}

boost::asio::awaitable<void> Interval::tick() {
  while (!try_tick()) co_await wait_due();
}

}  // namespace tarn
