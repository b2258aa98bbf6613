/*
 * Checks when a periodic schedule hands out its ticks: first through the pure step from one due
 * time to the next, then by polling an interval, and last on the real clock inside a coroutine.
 * Two of the polling tests take due() as the origin and pass later times to try_tick themselves,
 * so they neither sleep nor run the io_context. Both rules for missed ticks keep the due times at
 * whole periods from the origin; they differ in how many ticks a late consumer gets.
 */
#include "common/interval.hpp"

#include <chrono>
#include <vector>

#include <gtest/gtest.h>

#include "support/async_run.hpp"

namespace tarn {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using testing::run_coroutine;
using testing::sleep_for;
using Time = IntervalClock::time_point;

Time at(std::chrono::milliseconds since) { return Time(since); }

TEST(Interval, NextTickDue) {
  struct Case {
    const char* name;
    MissedTicks rule;
    std::chrono::milliseconds due;
    std::chrono::milliseconds taken;
    std::chrono::milliseconds next;
  };
  // With skip, the next tick is the first point after the time taken, and at least one period
  // after the due time: taken at 2700, the points 1500, 2000 and 2500 have passed, which leaves
  // 3000. A point equal to the time taken counts as passed, so 1500 gives 2000. With burst it is
  // the due time plus 500, however late the tick was taken.
  const Case cases[] = {
      {"on time", MissedTicks::skip, 1000ms, 1000ms, 1500ms},
      {"a little late", MissedTicks::skip, 1000ms, 1200ms, 1500ms},
      {"exactly one period late", MissedTicks::skip, 1000ms, 1500ms, 2000ms},
      {"several periods late, realigned", MissedTicks::skip, 1000ms, 2700ms, 3000ms},
      {"taken before due", MissedTicks::skip, 1000ms, 900ms, 1500ms},
      {"burst: a late tick keeps the schedule", MissedTicks::burst, 1000ms, 2700ms, 1500ms},
      {"burst: on time", MissedTicks::burst, 1000ms, 1000ms, 1500ms},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(next_tick_due(at(c.due), 500ms, at(c.taken), c.rule), at(c.next)) << c.name;
  }
}

TEST(Interval, FirstTickIsDueAtOnceThenOncePerPeriod) {
  asio::io_context io;
  Interval interval(io.get_executor(), 100ms);
  const Time origin = interval.due();
  EXPECT_TRUE(interval.try_tick(origin));
  EXPECT_FALSE(interval.try_tick(origin)) << "one tick per point of the schedule";
  EXPECT_FALSE(interval.try_tick(origin + 99ms));
  EXPECT_TRUE(interval.try_tick(origin + 100ms));
  EXPECT_EQ(interval.due(), origin + 200ms);
}

TEST(Interval, ALateConsumerGetsOneTickThenTheScheduleRealigns) {
  struct Case {
    const char* name;
    MissedTicks rule;
    int ticks_at_once;
    std::chrono::milliseconds next_due;
  };
  // The first tick moves the due time to 100 ms, and the consumer returns at 350 ms. Burst hands
  // out the points 100, 200 and 300 one by one, skip gives a single tick for all three, and both
  // then wait for 400.
  const Case cases[] = {
      {"skip", MissedTicks::skip, 1, 400ms},
      {"burst", MissedTicks::burst, 3, 400ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    asio::io_context io;
    Interval interval(io.get_executor(), 100ms, {.missed = c.rule});
    const Time origin = interval.due();
    ASSERT_TRUE(interval.try_tick(origin));
    const Time late = origin + 350ms;
    int ticks = 0;
    while (interval.try_tick(late)) ++ticks;
    EXPECT_EQ(ticks, c.ticks_at_once);
    EXPECT_EQ(interval.due(), origin + c.next_due);
  }
}

TEST(Interval, TheFirstTickCanBeDelayed) {
  asio::io_context io;
  // Read before the interval is made, so the lower bound on due() holds however long the
  // construction takes.
  const Time before = IntervalClock::now();
  Interval interval(io.get_executor(), 10s, {.first_after = 10s});
  EXPECT_GE(interval.due(), before + 10s);
  EXPECT_FALSE(interval.try_tick());
}

// On the real clock with a 20 ms period: a consumer that comes at least 70 ms
// late gets one tick at once, and the next at the first point of the
// schedule after it took the late one, not a burst of those it missed.
TEST(Interval, TicksOnTheRealClockSkipWhatALateConsumerMissed) {
  run_coroutine([](asio::io_context& io) -> asio::awaitable<void> {
    constexpr auto kPeriod = 20ms;
    Interval interval(io.get_executor(), kPeriod);
    const Time origin = interval.due();
    co_await interval.tick();

    co_await sleep_for(70ms);
    // The late tick is taken somewhere between the two clock readings, so the checks below are
    // bounds and not exact times: a sleep may overrun by any amount.
    const Time before = IntervalClock::now();
    co_await interval.tick();
    const Time after = IntervalClock::now();
    const Time next = interval.due();
    EXPECT_EQ((next - origin) % kPeriod, IntervalClock::duration::zero()) << "on the schedule";
    EXPECT_GT(next, before);
    EXPECT_LE(next, after + kPeriod) << "the first point after the late tick";
    // At least 70 ms have passed since the origin, so the points at 20, 40 and 60 ms are gone and
    // the earliest possible next one is 80 ms.
    EXPECT_GE(next, origin + 4 * kPeriod);
    EXPECT_FALSE(interval.try_tick(next - 1ns)) << "no missed tick is delivered";

    co_await interval.tick();
    EXPECT_GE(IntervalClock::now(), next);
  });
}

TEST(Interval, WaitingTakesNoTick) {
  run_coroutine([](asio::io_context& io) -> asio::awaitable<void> {
    Interval interval(io.get_executor(), 20ms);
    co_await interval.tick();
    co_await interval.wait_due();
    // The due time must still be the one waited for, as waiting does not move the schedule on.
    EXPECT_GE(IntervalClock::now(), interval.due());
    EXPECT_TRUE(interval.try_tick()) << "the tick waited for is still there";
  });
}

}  // namespace
}  // namespace tarn
