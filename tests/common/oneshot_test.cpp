/*
 * Exercises a channel that carries one value from a sender to a receiver. The tests cover a send
 * or a drop before and during the receive, the questions each end can ask about the other, and a
 * receive that is given up. Most run on a single io_context, where short sleeps fix the order of
 * events; the last puts sender and receiver on two runtimes to test the wake-up between threads.
 */
#include "common/oneshot.hpp"

#include <chrono>
#include <string>

#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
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

TEST(Oneshot, TheReceiverGetsTheValueOrHearsOfTheDrop) {
  struct Case {
    const char* name;
    bool send;            // whether the sender sends before it goes
    bool receive_first;   // whether the receive waits before the sender acts
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"sent before the receive", true, false, "done"},
      {"sent while the receive waits", true, true, "done"},
      {"dropped before the receive", false, false, std::nullopt},
      {"dropped while the receive waits", false, true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run_coroutine([&](asio::io_context& io) -> asio::awaitable<void> {
      auto [sender, receiver] = make_oneshot<std::string>();
      // The sender moves into the lambda, so this coroutine keeps only the receiver. The lambda
      // itself goes to co_spawn, which keeps its captures alive while the coroutine runs.
      auto act = [&c, sender = std::move(sender)]() mutable -> asio::awaitable<void> {
        // Exactly one side sleeps in each case. Here the sender waits 10 ms so that the receive is
        // already pending; otherwise the receiving side sleeps and the sender acts first.
        if (c.receive_first) co_await sleep_for(10ms);
        if (c.send) {
          EXPECT_TRUE(sender.send("done"));
        }
        // The local takes the sender and destroys it as the body ends. In the cases without a
        // send, this is the drop that the receiver hears of.
        auto gone = std::move(sender);
      };
      asio::co_spawn(io, std::move(act), asio::detached);
      if (!c.receive_first) co_await sleep_for(10ms);
      EXPECT_EQ(co_await receiver.receive(), c.expected);
    });
  }
}

TEST(Oneshot, TheReceiverTellsWhetherAReceiveWouldWaitWithoutTakingAnything) {
  {
    auto [sender, receiver] = make_oneshot<int>();
    EXPECT_FALSE(receiver.settled());
    EXPECT_TRUE(sender.send(7));
    EXPECT_TRUE(receiver.settled());
    EXPECT_TRUE(receiver.settled());  // asking takes nothing
    run_coroutine([&](asio::io_context&) -> asio::awaitable<void> {
      const std::optional<int> value = co_await receiver.receive();
      EXPECT_EQ(value, 7);
    });
  }
  {
    auto [sender, receiver] = make_oneshot<int>();
    { auto gone = std::move(sender); }
    // A dropped sender settles the channel just as a value does, since a receive would return at
    // once, with nothing.
    EXPECT_TRUE(receiver.settled());
  }
}

TEST(Oneshot, TheSenderSeesTheReceiverGoneAndIsSpentBySending) {
  {
    auto [sender, receiver] = make_oneshot<int>();
    EXPECT_FALSE(sender.is_closed());
    { auto gone = std::move(receiver); }
    // With the receiver destroyed the sender reports closed, and a send then returns false instead
    // of storing the value.
    EXPECT_TRUE(sender.is_closed());
    EXPECT_FALSE(sender.send(1)) << "nobody takes the value";
  }
  {
    auto [sender, receiver] = make_oneshot<int>();
    EXPECT_TRUE(sender.send(1));
    EXPECT_TRUE(sender.is_closed()) << "a spent sender takes no second value";
    EXPECT_FALSE(sender.send(2));
  }
}

TEST(Oneshot, AnAbandonedReceiveLosesNoValue) {
  run_coroutine([](asio::io_context& io) -> asio::awaitable<void> {
    auto [sender, receiver] = make_oneshot<int>();
    asio::steady_timer timer(io, 10ms);
    // The || operator cancels whichever side loses. Nothing has been sent, so the timer ends first
    // after 10 ms, giving index 1, and the pending receive is cancelled.
    auto first = co_await (receiver.receive() || timer.async_wait(asio::use_awaitable));
    EXPECT_EQ(first.index(), 1u);
    EXPECT_TRUE(sender.send(7));
    // The same receiver is used again: cancelling the first receive must neither close the channel
    // nor lose the value sent afterwards.
    EXPECT_EQ(co_await receiver.receive(), 7);
  });
}

// Each reply crosses from a sender on one io_context to a receiver waiting on
// another; a lost wake-up leaves a receiver waiting and the test times out.
TEST(Oneshot, RepliesCrossBetweenContexts) {
  Runtime senders(2, 1);
  Runtime receivers(2, 1);
  constexpr int kReplies = 2000;
  auto done = spawn_with_future(receivers.executor(), [&]() -> asio::awaitable<void> {
    for (int i = 0; i < kReplies; ++i) {
      auto [sender, receiver] = make_oneshot<int>();
      // Every third round drops the sender: rounds 0, 3, 6 and so on, 667 of the 2000. Both ways
      // of waking the receiver are thus tried across threads.
      const bool drop = i % 3 == 0;
      // The lambda owns the sender, so when nothing is sent, destroying the lambda after the
      // coroutine ends is what tells the receiver.
      asio::co_spawn(senders.executor(), [i, drop, sender = std::move(sender)]() mutable -> asio::awaitable<void> {
        if (!drop) sender.send(i);
        co_return;
      }, asio::detached);
      // Awaited before the next round starts, so only one channel is in flight at a time.
      auto reply = co_await receiver.receive();
      if (drop) {
        EXPECT_EQ(reply, std::nullopt);
      } else {
        EXPECT_EQ(reply, i);
      }
    }
  });
  expect_finishes(done);
}

}  // namespace
}  // namespace tarn
