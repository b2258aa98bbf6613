// The session's wait over its five sources: where each scan starts, and that
// items which become ready together all come out, one per call.
#include "server/session/session_sources.hpp"

#include <algorithm>
#include <memory>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <gtest/gtest.h>

#include "support/async_run.hpp"

namespace tarn::server {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// The socket, view and close signal a session would hold, around its sources.
struct Sources {
  Sources(asio::io_context& io, IntervalClock::duration heartbeat_period, PickIndex pick)
      : queues(make_socket_queues()),
        view(make_watch(std::make_shared<const core::State>())),
        close(make_oneshot<CloseSignal>()),
        sources(io.get_executor(), queues.first.inbound, view.second, std::move(close.second), heartbeat_period,
                std::move(pick)) {}

  // Makes the incoming, view, result and revoke sources ready.
  void make_four_ready() {
    EXPECT_EQ(queues.second.inbound.try_send(InboundFrame::alive()), SendStatus::sent);
    view.first.send(std::make_shared<const core::State>());
    EXPECT_EQ(sources.result_sender().try_send(CommandOutcome{7, {}}), SendStatus::sent);
    EXPECT_TRUE(close.first.send(CloseSignal{}));
  }

  std::pair<Socket, SocketPump> queues;
  std::pair<WatchSender<core::State>, tarn::WatchReceiver<core::State>> view;
  std::pair<OneshotSender<CloseSignal>, OneshotReceiver<CloseSignal>> close;
  SessionSources sources;
};

// The sources of `count` calls, as indices of SessionEvent. A view change
// is marked seen, as the session does.
asio::awaitable<std::vector<std::size_t>> next_events(Sources& all, std::size_t count) {
  std::vector<std::size_t> seen;
  for (std::size_t i = 0; i < count; ++i) {
    const SessionEvent event = co_await all.sources.next_session_event();
    if (std::holds_alternative<ViewChanged>(event)) all.view.second.borrow_and_update();
    seen.push_back(event.index());
  }
  co_return seen;
}

TEST(SessionSources, EachScanStartsAtThePickedSourceAndGoesRound) {
  for (std::size_t start = 0; start < kSessionSourceCount; ++start) {
    SCOPED_TRACE(start);
    testing::run_coroutine([&](asio::io_context& io) -> asio::awaitable<void> {
      // A heartbeat already due, beside the four others.
      Sources all(io, 1ms, [start](std::size_t) { return start; });
      all.make_four_ready();
      co_await testing::sleep_for(5ms);
      const std::vector<std::size_t> seen = co_await next_events(all, 1);
      EXPECT_EQ(seen, std::vector<std::size_t>{start});
    });
  }
}

TEST(SessionSources, ItemsThatBecomeReadyInOneTurnAllComeOut) {
  testing::run_coroutine([&](asio::io_context& io) -> asio::awaitable<void> {
    std::size_t next_start = 0;
    Sources all(io, std::chrono::hours(1), [&](std::size_t count) { return next_start++ % count; });
    // The scan finds nothing and waits; then one handler readies four
    // sources at once, and the wait must take none of them.
    asio::post(io, [&] { all.make_four_ready(); });
    std::vector<std::size_t> seen = co_await next_events(all, 4);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::size_t>{0, 1, 2, 3}));
    const TryReceive<InboundFrame> left = all.queues.first.inbound.try_receive();
    EXPECT_EQ(left.status, ReceiveStatus::empty);
  });
}

TEST(SessionSources, AStreamOfFramesCannotHoldOffTheRevocation) {
  testing::run_coroutine([&](asio::io_context& io) -> asio::awaitable<void> {
    std::size_t next_start = 0;
    Sources all(io, std::chrono::hours(1), [&](std::size_t count) { return next_start++ % count; });
    for (int i = 0; i < 20; ++i) {
      EXPECT_EQ(all.queues.second.inbound.try_send(InboundFrame::alive()), SendStatus::sent);
    }
    EXPECT_TRUE(all.close.first.send(CloseSignal{}));
    // Frames are still waiting, so no call ever has to wait; the revocation
    // is found by a scan that starts at it.
    const std::vector<std::size_t> seen = co_await next_events(all, kSessionSourceCount);
    EXPECT_NE(std::find(seen.begin(), seen.end(), std::size_t{3}), seen.end());
  });
}

// Waits still pending when the sources end are withdrawn: the view, which
// outlives the session, keeps no work on the session's thread and reaches
// nothing of the sources when it changes later.
TEST(SessionSources, EndingWithdrawsThePendingWaits) {
  asio::io_context io;
  auto queues = make_socket_queues();
  auto view = make_watch(std::make_shared<const core::State>());
  auto close = make_oneshot<CloseSignal>();
  bool served = false;
  auto serve_one = [&]() -> asio::awaitable<void> {
    SessionSources sources(io.get_executor(), queues.first.inbound, view.second, std::move(close.second),
                           std::chrono::hours(1), [](std::size_t) { return std::size_t{0}; });
    // Readied only once every source is being waited on.
    asio::post(io, [&] { EXPECT_EQ(queues.second.inbound.try_send(InboundFrame::alive()), SendStatus::sent); });
    const SessionEvent event = co_await sources.next_session_event();
    served = std::holds_alternative<IncomingItem>(event);
  };
  asio::co_spawn(io, serve_one(), asio::detached);
  io.run_for(5s);
  EXPECT_TRUE(served);
  EXPECT_TRUE(io.stopped()) << "a wait of the ended sources still holds the thread";

  view.first.send(std::make_shared<const core::State>());
  io.restart();
  io.run_for(5s);
  EXPECT_TRUE(io.stopped());
}

}  // namespace
}  // namespace tarn::server
