/*
 * Checks the bounded and unbounded channels: delivery order, waiting for room or for a value,
 * giving up a wait, and what one end sees once the other is gone. An awaited send gives false when
 * the receiver is gone, and a receive gives none when the senders are gone and the buffer is
 * empty. The try_ calls return a status at once. Tests drop an end by moving it into a local that
 * dies with its block or coroutine. Some tests run on a single context, others use several threads
 * or two runtimes.
 */
#include "common/channel.hpp"

#include <chrono>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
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

TEST(Channel, DeliversInOrderThenNoneWhenTheSendersAreGone) {
  run_coroutine([](asio::io_context&) -> asio::awaitable<void> {
    // Room for four means the three sends finish although nobody is receiving yet.
    auto [sender, receiver] = make_channel<int>(4);
    for (int i = 1; i <= 3; ++i) EXPECT_TRUE(co_await sender.send(i));
    { auto gone = std::move(sender); }
    // The sender is already gone at this point, yet the buffered values still come out before none
    // does.
    EXPECT_EQ(co_await receiver.receive(), 1);
    EXPECT_EQ(co_await receiver.receive(), 2);
    EXPECT_EQ(co_await receiver.receive(), 3);
    EXPECT_EQ(co_await receiver.receive(), std::nullopt);
  });
}

TEST(Channel, ASendWaitsForRoom) {
  run_coroutine([](asio::io_context& io) -> asio::awaitable<void> {
    auto [sender, receiver] = make_channel<int>(2);
    std::vector<int> sent;
    // The coroutine owns the sender, so its end closes the channel; without that the last receive
    // below would wait for ever.
    asio::co_spawn(io, [&, sender = std::move(sender)]() mutable -> asio::awaitable<void> {
      for (int i = 1; i <= 4; ++i) {
        co_await sender.send(i);
        sent.push_back(i);
      }
    }, asio::detached);
    // Gives the sender time to fill the buffer: 1 and 2 go in, and the send of 3 waits.
    co_await sleep_for(20ms);
    EXPECT_EQ(sent, (std::vector<int>{1, 2})) << "the third send waits while two are buffered";
    EXPECT_EQ(co_await receiver.receive(), 1);
    EXPECT_EQ(co_await receiver.receive(), 2);
    EXPECT_EQ(co_await receiver.receive(), 3);
    EXPECT_EQ(co_await receiver.receive(), 4);
    EXPECT_EQ(co_await receiver.receive(), std::nullopt);
    EXPECT_EQ(sent, (std::vector<int>{1, 2, 3, 4}));
  });
}

TEST(Channel, DroppingTheReceiverWakesASenderWaitingOnAFullChannel) {
  run_coroutine([](asio::io_context& io) -> asio::awaitable<void> {
    auto [sender, receiver] = make_channel<int>(1);
    EXPECT_TRUE(co_await sender.send(1));
    // Empty while the send is still waiting, false once it has failed; a plain bool could not tell
    // the two apart.
    std::optional<bool> second;
    asio::co_spawn(io, [&]() -> asio::awaitable<void> { second = co_await sender.send(2); }, asio::detached);
    co_await sleep_for(20ms);
    EXPECT_FALSE(second) << "the channel is full";
    { auto gone = std::move(receiver); }
    // The waiting send has to get its turn on this context before its result can be seen.
    co_await sleep_for(20ms);
    EXPECT_EQ(second, false);
    EXPECT_TRUE(sender.is_closed());
    EXPECT_FALSE(co_await sender.send(3)) << "later sends fail at once";
  });
}

TEST(Channel, AWaitingReceiveCanBeCancelled) {
  run_coroutine([](asio::io_context& io) -> asio::awaitable<void> {
    auto [sender, receiver] = make_channel<int>(1);
    asio::steady_timer timer(io, 10ms);
    // The first operation to finish cancels the other, and index() tells which one won: 0 for the
    // receive, 1 for the timer.
    auto first = co_await (receiver.receive() || timer.async_wait(asio::use_awaitable));
    EXPECT_EQ(first.index(), 1u) << "the timer wins over an empty channel";
    // If the cancelled receive were still registered, it could take the 7 and the next receive
    // would find nothing.
    EXPECT_TRUE(co_await sender.send(7));
    EXPECT_EQ(co_await receiver.receive(), 7) << "the cancelled receive took nothing";
  });
}

TEST(Channel, AWaitingSendCanBeCancelledWithoutLosingOrder) {
  run_coroutine([](asio::io_context& io) -> asio::awaitable<void> {
    auto [sender, receiver] = make_channel<int>(1);
    EXPECT_TRUE(co_await sender.send(1));
    asio::steady_timer timer(io, 10ms);
    auto result = co_await (sender.send(2) || timer.async_wait(asio::use_awaitable));
    EXPECT_EQ(result.index(), 1u) << "the timer wins over a full channel";
    EXPECT_EQ(co_await receiver.receive(), 1);
    // The buffer holds one value, so this send completes at once only if the cancelled 2 did not
    // move into the room that the receive made.
    EXPECT_TRUE(co_await sender.send(3));
    EXPECT_EQ(co_await receiver.receive(), 3) << "the cancelled value was never queued";
  });
}

TEST(Channel, WorksAcrossThreads) {
  asio::io_context io;
  auto [sender, receiver] = make_channel<int>(8);
  constexpr int kCount = 20000;
  long long sum = 0;
  // Moving the sender in closes the channel after the last value, which ends the receiver's loop
  // and lets run() return on all threads.
  asio::co_spawn(io, [&, sender = std::move(sender)]() mutable -> asio::awaitable<void> {
    for (int i = 1; i <= kCount; ++i) co_await sender.send(i);
  }, asio::detached);
  // A single coroutine changes the sum and the expected value, so neither needs a lock, and the
  // sum is read only after the threads are joined.
  asio::co_spawn(io, [&]() -> asio::awaitable<void> {
    int expected = 1;
    while (auto value = co_await receiver.receive()) {
      EXPECT_EQ(*value, expected++);
      sum += *value;
    }
  }, asio::detached);
  // Both coroutines are spawned before the threads start, since run() returns at once on a context
  // without work.
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back([&] { io.run(); });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(sum, static_cast<long long>(kCount) * (kCount + 1) / 2);
}


// Runs without an io_context, because none of these calls waits.
TEST(Channel, TrySendAndTryReceiveReportWhatTheyFound) {
  auto [sender, receiver] = make_channel<int>(1);
  EXPECT_EQ(receiver.try_receive().status, ReceiveStatus::empty);
  EXPECT_EQ(sender.try_send(1), SendStatus::sent);
  // The refused 2 is not kept: after 1 is taken, the next value to come out is 3.
  EXPECT_EQ(sender.try_send(2), SendStatus::full);
  auto first = receiver.try_receive();
  EXPECT_EQ(first.status, ReceiveStatus::received);
  EXPECT_EQ(first.value, 1);
  EXPECT_EQ(sender.try_send(3), SendStatus::sent);
  { auto gone = std::move(sender); }
  // Closed does not mean empty. is_closed() is true while 3 is still buffered, so a reader should
  // go by the status of try_receive() to know that it has everything.
  EXPECT_TRUE(receiver.is_closed());
  EXPECT_EQ(receiver.try_receive().value, 3) << "buffered values outlive the senders";
  EXPECT_EQ(receiver.try_receive().status, ReceiveStatus::closed);

  auto [other_sender, other_receiver] = make_channel<int>(1);
  { auto gone = std::move(other_receiver); }
  EXPECT_EQ(other_sender.try_send(1), SendStatus::closed);
}

TEST(Channel, WaitingUntilReadyTakesNothingAndAnAbandonedWaitLosesNothing) {
  run_coroutine([](asio::io_context& io) -> asio::awaitable<void> {
    auto [sender, receiver] = make_channel<int>(1);
    asio::steady_timer timer(io, 10ms);
    auto first = co_await (receiver.wait_ready() || timer.async_wait(asio::use_awaitable));
    EXPECT_EQ(first.index(), 1u) << "nothing to receive yet";

    asio::co_spawn(io, [&]() -> asio::awaitable<void> {
      co_await sleep_for(10ms);
      co_await sender.send(5);
    }, asio::detached);
    co_await receiver.wait_ready();
    // Returns although nothing new was sent, because the 5 is still in the buffer.
    co_await receiver.wait_ready();
    EXPECT_EQ(receiver.try_receive().value, 5) << "the waits took nothing";

    asio::co_spawn(io, [&, sender = std::move(sender)]() mutable -> asio::awaitable<void> {
      co_await sleep_for(10ms);
      auto gone = std::move(sender);
    }, asio::detached);
    // The wait also ends when the last sender goes, so being ready does not promise a value; the
    // status below tells the two apart.
    co_await receiver.wait_ready();
    EXPECT_EQ(receiver.try_receive().status, ReceiveStatus::closed);
  });
}

TEST(Channel, AnUnboundedChannelNeverMakesASenderWait) {
  auto [sender, receiver] = make_unbounded_channel<int>();
  auto copy = sender;
  constexpr int kCount = 10000;
  // Odd numbers go through the sender and even ones through its copy. Both feed one queue, so the
  // receiver sees 0, 1, 2 and so on in the order of the calls.
  for (int i = 0; i < kCount; ++i) EXPECT_TRUE((i % 2 ? sender : copy).send(i));
  { auto gone = std::move(sender); }
  EXPECT_FALSE(receiver.is_closed()) << "a copy still sends";
  { auto gone = std::move(copy); }
  EXPECT_TRUE(receiver.is_closed());
  // Stops at the first mismatch, which would otherwise be repeated for up to 10000 values.
  for (int i = 0; i < kCount; ++i) ASSERT_EQ(receiver.try_receive().value, i);
  EXPECT_EQ(receiver.try_receive().status, ReceiveStatus::closed);

  auto [late_sender, late_receiver] = make_unbounded_channel<int>();
  EXPECT_FALSE(late_sender.is_closed());
  { auto gone = std::move(late_receiver); }
  EXPECT_TRUE(late_sender.is_closed());
  EXPECT_FALSE(late_sender.send(1));
}

// Senders on one io_context, the receiver on another: every value arrives in
// each sender's order, and dropping the receiver releases every sender that
// waits on the full channel, whichever thread it runs on.
TEST(Channel, SendersAndReceiverOnDifferentContexts) {
  Runtime sending(2, 1);
  Runtime receiving(2, 1);
  constexpr int kSenders = 4;
  constexpr int kPerSender = 2000;
  // The receiver stops after 4 * 2000 / 4 = 2000 of the 8000 values. With two more in the buffer
  // at most 2002 are accepted, so senders are left waiting when it goes.
  constexpr int kReceived = kSenders * kPerSender / 4;
  auto [sender, receiver] = make_channel<std::pair<int, int>>(2);
  std::vector<std::future<void>> senders;
  // -1 stands for a sender that never saw a send fail. Each coroutine writes only its own element,
  // so threads do not share one.
  std::vector<int> failed_at(kSenders, -1);
  for (int s = 0; s < kSenders; ++s) {
    // Every coroutine gets its own copy of the sender, and the one left in the test is dropped
    // after the loop.
    senders.push_back(spawn_with_future(sending.executor(), [&, s, mine = sender]() mutable -> asio::awaitable<void> {
      for (int i = 0; i < kPerSender; ++i) {
        std::pair<int, int> item(s, i);
        if (!co_await mine.send(item)) {
          failed_at[s] = i;
          co_return;
        }
      }
    }));
  }
  { auto gone = std::move(sender); }
  auto received = spawn_with_future(receiving.executor(), [&, mine = std::move(receiver)]() mutable -> asio::awaitable<void> {
    // Order is promised for each sender, not between them: (1,0), (0,0), (1,1) is a valid
    // sequence, but (1,1) before (1,0) is not.
    std::vector<int> next(kSenders, 0);
    for (int count = 0; count < kReceived; ++count) {
      auto value = co_await mine.receive();
      if (!value) co_return;
      EXPECT_EQ(value->second, next[value->first]++) << "sender " << value->first;
    }
    auto gone = std::move(mine);
  });
  // The receiver is waited for first, since its end is what releases the senders.
  expect_finishes(received);
  for (auto& done : senders) expect_finishes(done);
  for (int s = 0; s < kSenders; ++s) EXPECT_GE(failed_at[s], 0) << "sender " << s << " saw the receiver go";
}

}  // namespace
}  // namespace tarn
