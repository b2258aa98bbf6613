// Keeping a device session alive: a heartbeat message and a ping every
// period, and the end of a session whose device has gone quiet, on a short
// clock.
#include <memory>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "server/session/session_liveness.hpp"
#include "server/session/session_rig.hpp"
#include "support/async_run.hpp"

namespace tarn::server {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::Lines;
using testing::SessionRig;

constexpr std::string_view kHeartbeat = R"({"type":"heartbeat"})";

SessionTimings short_clock() {
  SessionTimings timings = testing::quiet_timings();
  timings.heartbeat_period = 30ms;
  timings.silence_limit = 200ms;
  return timings;
}

// Reads heartbeats until something else comes; the number read and that
// other line.
struct AfterHeartbeats {
  int heartbeats = 0;
  std::string other;
};

asio::awaitable<AfterHeartbeats> read_heartbeats(SessionRig& rig) {
  AfterHeartbeats seen;
  for (;;) {
    std::string line = co_await rig.next();
    if (line != kHeartbeat) {
      seen.other = std::move(line);
      co_return seen;
    }
    ++seen.heartbeats;
    // Each heartbeat message is followed by its ping.
    const std::string ping = co_await rig.next();
    EXPECT_EQ(ping, "ping");
  }
}

// Stands for a WebSocket client that answers pings: a pong now and then,
// until told to stop or the session lets go.
asio::awaitable<void> answer_pings(SessionRig& rig, std::shared_ptr<const bool> stop) {
  while (!*stop) {
    const bool pushed = co_await rig.push(InboundFrame::alive());
    if (!pushed) co_return;
    co_await testing::sleep_for(10ms);
  }
}

TEST(DeviceSessionLiveness, PongsKeepTheSessionOpenWhileHeartbeatsGoOut) {
  SessionRig rig(short_clock());
  rig.run([&]() -> asio::awaitable<void> {
    co_await rig.open_session();
    co_await rig.next_lines(14);
    auto stop = std::make_shared<bool>(false);
    asio::co_spawn(rig.io, answer_pings(rig, stop), asio::detached);
    const auto started = Clock::now();
    // Twice the silence limit, heartbeat after heartbeat, and no close.
    int heartbeats = 0;
    while (Clock::now() - started < 2 * short_clock().silence_limit) {
      const Lines beat = co_await rig.next_lines(2);
      EXPECT_EQ(beat, (Lines{std::string(kHeartbeat), "ping"}));
      ++heartbeats;
    }
    EXPECT_GE(heartbeats, 10);
    *stop = true;
    const AfterHeartbeats quiet = co_await read_heartbeats(rig);
    EXPECT_EQ(quiet.other, "close 1000 device stopped responding");
  });
  EXPECT_EQ(testing::session_log(rig).back(),
            fmt::format("device Pixel ({}) disconnected: device stopped responding", rig.device.id));
}

TEST(DeviceSessionLiveness, ASilentDeviceIsClosedOnceTheLimitHasPassed) {
  SessionRig rig(short_clock());
  rig.run([&]() -> asio::awaitable<void> {
    co_await rig.open_session();
    co_await rig.next_lines(14);
    const auto greeted = Clock::now();
    const AfterHeartbeats seen = co_await read_heartbeats(rig);
    EXPECT_EQ(seen.other, "close 1000 device stopped responding");
    EXPECT_GE(Clock::now() - greeted, short_clock().silence_limit);
    // Every tick within the limit still sent its heartbeat.
    EXPECT_GE(seen.heartbeats, 1);
    const std::string after = co_await rig.next();
    EXPECT_EQ(after, "end");
    EXPECT_EQ(rig.tarn->sessions.live_session_count(), 0u);
  });
}

TEST(DeviceSessionLiveness, NoHeartbeatComesBeforeTheFirstPeriodHasPassed) {
  SessionTimings timings = short_clock();
  timings.heartbeat_period = 300ms;
  timings.silence_limit = 1s;
  SessionRig rig(timings);
  rig.run([&]() -> asio::awaitable<void> {
    co_await rig.open_session();
    co_await rig.next_lines(14);
    const auto greeted = Clock::now();
    const std::string first = co_await rig.next();
    EXPECT_EQ(first, kHeartbeat);
    EXPECT_GE(Clock::now() - greeted, 250ms);
  });
}

TEST(DeviceSessionLiveness, ADeviceIsQuietOnlyPastTheLimit) {
  struct Case {
    Clock::duration silence;
    bool quiet;
  };
  const Case cases[] = {{0s, false}, {45s - 1ns, false}, {45s, false}, {45s + 1ns, true}, {55s, true}};
  const Clock::time_point last_item_at = Clock::now();
  for (const Case& c : cases) {
    EXPECT_EQ(device_went_quiet(last_item_at, last_item_at + c.silence, 45s), c.quiet) << c.silence.count() << " ns";
  }
}

}  // namespace
}  // namespace tarn::server
