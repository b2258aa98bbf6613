/*
 * Tests a watch that keeps only its latest value while each receiver tracks which version it has
 * seen. A typical test makes a sender and receiver with make_watch, publishes, and then follows
 * the receiver through has_changed, changed and borrow_and_update, where reading with the last of
 * these is what marks a version as seen. The waiting tests run as coroutines or handlers on one
 * io_context, with short timers showing that no wake-up came. The last two use Runtime pools to
 * check which thread a wake-up runs on and that none is lost between contexts.
 */
#include "common/watch.hpp"

#include <array>
#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <gtest/gtest.h>

#include "common/runtime.hpp"
#include "support/async_run.hpp"

namespace tarn {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;
using testing::expect_finishes;
using testing::run_coroutine;
using testing::sleep_for;
using testing::spawn_with_future;

std::shared_ptr<const int> value(int v) { return std::make_shared<const int>(v); }

// Whether `changed` completes before a short timer: the wait is abandoned
// otherwise.
asio::awaitable<bool> wakes_soon(WatchReceiver<int>& receiver) {
  // The || below cancels the operation that loses and waits for it to end, so no wait on the
  // receiver outlives this call.
  asio::steady_timer timer(co_await asio::this_coro::executor, 20ms);
  auto first = co_await (receiver.changed() || timer.async_wait(asio::use_awaitable));
  // Index 0 means that changed() ended first, whichever bool it gave, so a watch that closes
  // within the 20 ms counts as waking too.
  co_return first.index() == 0;
}

TEST(Watch, ReceiversSeeEachNewVersionOnceMarkedSeen) {
  run_coroutine([](asio::io_context&) -> asio::awaitable<void> {
    auto [sender, receiver] = make_watch<int>(value(1));
    EXPECT_EQ(*receiver.borrow(), 1);
    EXPECT_FALSE(receiver.has_changed()) << "the initial value counts as seen";
    EXPECT_FALSE(co_await wakes_soon(receiver));

    // Two sends without a read between them leave one pending change, and the value 2 is never
    // seen by this receiver.
    sender.send(value(2));
    sender.send(value(3));
    EXPECT_TRUE(receiver.has_changed());
    EXPECT_TRUE(co_await receiver.changed()) << "an unseen version returns at once";
    EXPECT_TRUE(co_await receiver.changed()) << "changed marks nothing seen";
    EXPECT_EQ(*receiver.borrow_and_update(), 3) << "a late reader sees only the latest";
    EXPECT_FALSE(receiver.has_changed());
    EXPECT_FALSE(co_await wakes_soon(receiver));

    sender.send(value(3));
    EXPECT_TRUE(receiver.has_changed()) << "send publishes even an equal value";
  });
}

TEST(Watch, SendIfChangedPublishesOnlyADifferentValue) {
  run_coroutine([](asio::io_context&) -> asio::awaitable<void> {
    auto [sender, receiver] = make_watch<int>(value(5));
    EXPECT_FALSE(sender.send_if_changed(5));
    EXPECT_FALSE(receiver.has_changed());
    EXPECT_FALSE(co_await wakes_soon(receiver)) << "an equal value wakes nobody";

    // Taken before the publish and read after it: publishing replaces the held value instead of
    // writing into it, so this reader still finds 5.
    const auto before = receiver.borrow();
    EXPECT_TRUE(sender.send_if_changed(6));
    EXPECT_EQ(*before, 5) << "a reader keeps the value it holds";
    EXPECT_TRUE(co_await wakes_soon(receiver));
    EXPECT_EQ(*receiver.borrow_and_update(), 6);

    // The modifier may replace the pointer, and its return value decides whether that counts as a
    // new version. The current value is 6, which is even, so it returns false before touching the
    // pointer and the receiver has nothing to see.
    const bool published = sender.send_if_modified([](std::shared_ptr<const int>& current) {
      if (*current % 2 == 0) return false;
      current = value(*current + 1);
      return true;
    });
    EXPECT_FALSE(published) << "the modifier declined";
    EXPECT_FALSE(receiver.has_changed());
  });
}

TEST(Watch, AWaiterWakesWhenAValueIsPublishedLater) {
  run_coroutine([](asio::io_context& io) -> asio::awaitable<void> {
    auto [sender, receiver] = make_watch<int>(value(0));
    // The captured references point into the enclosing coroutine's frame, which stays alive
    // because it is suspended in changed() until this send. The delay lets that wait begin first.
    asio::co_spawn(io, [&]() -> asio::awaitable<void> {
      co_await sleep_for(10ms);
      sender.send_if_changed(1);
    }, asio::detached);
    EXPECT_TRUE(co_await receiver.changed());
    EXPECT_EQ(*receiver.borrow_and_update(), 1);
  });
}

// Cancelling a waiter shifts the ones behind it in the watch's list; each
// of them must still wake on a new value, or end by its own cancellation.
TEST(Watch, WaitersBehindACancelledOneStillWakeOrCancel) {
  // Nothing runs the handlers until io.run() below, so all four waits are registered before the
  // first cancellation.
  asio::io_context io;
  auto [sender, receiver] = make_watch<int>(value(0));
  constexpr std::size_t kWaiters = 4;
  std::vector<WatchReceiver<int>> receivers(kWaiters, receiver);
  std::array<asio::cancellation_signal, kWaiters> signals;
  // An entry stays empty until its handler runs, which tells a waiter that never completed from
  // one that ended without an error.
  std::array<std::optional<boost::system::error_code>, kWaiters> ends;
  for (std::size_t i = 0; i < kWaiters; ++i) {
    auto done = [&ends, i](boost::system::error_code error, bool) { ends[i] = error; };
    receivers[i].async_changed(asio::bind_cancellation_slot(signals[i].slot(), asio::bind_executor(io, done)));
  }
  signals[0].emit(asio::cancellation_type::terminal);
  // emit calls the slot's handler at once, so waiter 0 has already left when waiter 2 is
  // cancelled. The cancellation must find waiter 2 at its new place; hitting a neighbour would
  // abort 1 or 3 instead.
  signals[2].emit(asio::cancellation_type::terminal);
  sender.send(value(1));
  io.run();
  const boost::system::error_code woken{};
  const boost::system::error_code aborted = asio::error::operation_aborted;
  EXPECT_EQ(ends[0], aborted);
  EXPECT_EQ(ends[1], woken);
  EXPECT_EQ(ends[2], aborted) << "cancelled after it had shifted";
  EXPECT_EQ(ends[3], woken);
}

TEST(Watch, DroppingTheSenderClosesTheWatchAfterTheLastUnseenValue) {
  run_coroutine([](asio::io_context& io) -> asio::awaitable<void> {
    auto [sender, receiver] = make_watch<int>(value(1));
    auto waiting = receiver;
    std::optional<bool> woken;
    asio::co_spawn(io, [&]() -> asio::awaitable<void> { woken = co_await waiting.changed(); }, asio::detached);
    sender.send(value(2));
    { auto gone = std::move(sender); }
    // Suspending here gives the io_context back to the spawned coroutine, whose result is checked
    // next.
    co_await sleep_for(10ms);
    EXPECT_EQ(woken, true) << "the value published before the drop";
    EXPECT_TRUE(receiver.is_closed());
    // An unseen version outranks the closing. Version 2 is still unread here, so changed() gives
    // true, and once borrow_and_update has marked it the same call gives false.
    EXPECT_TRUE(co_await receiver.changed()) << "the unseen value is still reported";
    EXPECT_EQ(*receiver.borrow_and_update(), 2) << "the last value stays readable";
    EXPECT_FALSE(co_await receiver.changed()) << "then the watch is closed";
  });
}

TEST(Watch, DroppingTheSenderWakesAWaitingReceiverWithClosed) {
  run_coroutine([](asio::io_context& io) -> asio::awaitable<void> {
    auto [sender, receiver] = make_watch<int>(value(1));
    // The lambda owns the sender, and it is mutable so that its body can move the sender out and
    // destroy it while the receiver waits.
    asio::co_spawn(io, [sender = std::move(sender)]() mutable -> asio::awaitable<void> {
      co_await sleep_for(10ms);
      auto gone = std::move(sender);
    }, asio::detached);
    EXPECT_FALSE(co_await receiver.changed());
  });
}

// Closed, for the sender, means that no receiver is left, and it is not final: dropping both
// receivers sets it, and a later subscribe clears it.
TEST(Watch, TheSenderSeesWhenEveryReceiverIsGone) {
  auto [sender, receiver] = make_watch<int>(value(1));
  auto copy = receiver;
  EXPECT_EQ(sender.receiver_count(), 2u);
  { auto gone = std::move(receiver); }
  EXPECT_FALSE(sender.is_closed());
  { auto gone = std::move(copy); }
  EXPECT_TRUE(sender.is_closed());
  sender.send(value(2));
  EXPECT_EQ(*sender.borrow(), 2) << "the value is held with nobody receiving";
  auto late = sender.subscribe();
  EXPECT_FALSE(sender.is_closed());
  EXPECT_EQ(*late.borrow(), 2);
}

TEST(Watch, ACopyCarriesTheSeenMarkAndASubscriberStartsUpToDate) {
  auto [sender, receiver] = make_watch<int>(value(1));
  sender.send(value(2));
  auto copy = receiver;
  EXPECT_TRUE(copy.has_changed()) << "the original had not seen version 2";
  copy.borrow_and_update();
  EXPECT_TRUE(receiver.has_changed()) << "marks are per receiver";
  EXPECT_FALSE(sender.subscribe().has_changed());
}

TEST(Watch, AnAbandonedWaitLosesNoChange) {
  run_coroutine([](asio::io_context&) -> asio::awaitable<void> {
    auto [sender, receiver] = make_watch<int>(value(1));
    EXPECT_FALSE(co_await wakes_soon(receiver));
    sender.send(value(2));
    EXPECT_TRUE(co_await wakes_soon(receiver));
    EXPECT_EQ(*receiver.borrow_and_update(), 2);
  });
}

// A receiver woken by a sender that runs on the receiver's own executor
// resumes on the sender's thread once the sender's handler returns, instead
// of being handed to another thread of the pool.
TEST(Watch, AWakeFromTheSameExecutorStaysOnTheSendersThread) {
  Runtime runtime(4, 1);
  auto executor = runtime.executor();
  auto [sender, receiver] = make_watch<int>(value(0));
  constexpr int kRounds = 20;
  int same_thread = 0;
  for (int round = 1; round <= kRounds; ++round) {
    // Atomic because the wake-up handler may read these on another pool thread, which is the very
    // case the test must detect.
    std::atomic<std::thread::id> sender_thread;
    std::atomic<bool> sender_returned{false};
    std::promise<void> woken;
    asio::post(executor, [&] {
      // The wait is registered before the sender's handler is posted, so the send always finds a
      // waiter.
      receiver.async_changed(asio::bind_executor(executor, [&](boost::system::error_code, bool) {
        if (sender_returned && std::this_thread::get_id() == sender_thread) ++same_thread;
        woken.set_value();
      }));
      asio::post(executor, [&] {
        sender_thread = std::this_thread::get_id();
        sender.send(value(round));
        // An idle thread of the pool would take a posted wake-up now.
        std::this_thread::sleep_for(2ms);
        // Set as the handler's last step: a wake-up run inside send() would still read false here
        // and not be counted.
        sender_returned = true;
      });
    });
    ASSERT_EQ(woken.get_future().wait_for(5s), std::future_status::ready);
    // Without this the version would stay unseen, and the next round's async_changed would
    // complete without waiting for its send.
    receiver.borrow_and_update();
  }
  EXPECT_EQ(same_thread, kRounds);
}

// A sender on one io_context, followers on another with two threads: every
// follower sees the values in increasing order and ends on the last one, so
// no wake-up was lost.
TEST(Watch, FollowersOnAnotherContextSeeEveryLastValue) {
  Runtime publisher(1, 1);
  Runtime followers(2, 1);
  constexpr int kValues = 5000;
  constexpr int kFollowers = 4;
  auto [sender, receiver] = make_watch<int>(value(0));
  std::vector<std::future<void>> finished;
  std::vector<int> last(kFollowers, -1);
  for (int f = 0; f < kFollowers; ++f) {
    finished.push_back(spawn_with_future(followers.executor(), [&, f, mine = receiver]() mutable -> asio::awaitable<void> {
      int previous = 0;
      while (co_await mine.changed()) {
        const int seen = *mine.borrow_and_update();
        // Strictly greater, because each read marks its version as seen. Gaps are allowed: a
        // follower may go from 3 to 9 when the values between were replaced before it read.
        EXPECT_GT(seen, previous);
        previous = seen;
      }
      last[f] = previous;
    }));
  }
  { auto gone = std::move(receiver); }
  auto published = spawn_with_future(publisher.executor(), [&, sender = std::move(sender)]() mutable -> asio::awaitable<void> {
    for (int i = 1; i <= kValues; ++i) {
      sender.send_if_changed(i);
      if (i % 64 == 0) co_await sleep_for(0ms);
    }
    // Dropping the sender ends the followers' loops, but changed() gives false only after the last
    // value was seen, so each of them stops at 5000.
    auto gone = std::move(sender);
  });
  expect_finishes(published);
  for (auto& done : finished) expect_finishes(done);
  EXPECT_EQ(last, std::vector<int>(kFollowers, kValues));
}

}  // namespace
}  // namespace tarn
