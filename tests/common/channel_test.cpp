#include "common/channel.hpp"

#include <chrono>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <gtest/gtest.h>

namespace tarn {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;

// Runs one coroutine to its end on a fresh io_context.
template <class Body>
void run(Body body) {
  asio::io_context io;
  bool finished = false;
  asio::co_spawn(io, [&]() -> asio::awaitable<void> {
    co_await body(io);
    finished = true;
  }, [](std::exception_ptr e) { if (e) std::rethrow_exception(e); });
  io.run_for(5s);
  ASSERT_TRUE(finished) << "the coroutine did not finish";
}

asio::awaitable<void> sleep(asio::io_context& io, std::chrono::milliseconds duration) {
  asio::steady_timer timer(io, duration);
  co_await timer.async_wait(asio::use_awaitable);
}

TEST(Channel, DeliversInOrderThenNoneWhenTheSendersAreGone) {
  run([](asio::io_context&) -> asio::awaitable<void> {
    auto [sender, receiver] = make_channel<int>(4);
    for (int i = 1; i <= 3; ++i) EXPECT_TRUE(co_await sender.send(i));
    { auto gone = std::move(sender); }
    EXPECT_EQ(co_await receiver.receive(), 1);
    EXPECT_EQ(co_await receiver.receive(), 2);
    EXPECT_EQ(co_await receiver.receive(), 3);
    EXPECT_EQ(co_await receiver.receive(), std::nullopt);
  });
}

TEST(Channel, ASendWaitsForRoom) {
  run([](asio::io_context& io) -> asio::awaitable<void> {
    auto [sender, receiver] = make_channel<int>(2);
    std::vector<int> sent;
    asio::co_spawn(io, [&, sender = std::move(sender)]() mutable -> asio::awaitable<void> {
      for (int i = 1; i <= 4; ++i) {
        co_await sender.send(i);
        sent.push_back(i);
      }
    }, asio::detached);
    co_await sleep(io, 20ms);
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
  run([](asio::io_context& io) -> asio::awaitable<void> {
    auto [sender, receiver] = make_channel<int>(1);
    EXPECT_TRUE(co_await sender.send(1));
    std::optional<bool> second;
    asio::co_spawn(io, [&]() -> asio::awaitable<void> { second = co_await sender.send(2); }, asio::detached);
    co_await sleep(io, 20ms);
    EXPECT_FALSE(second) << "the channel is full";
    { auto gone = std::move(receiver); }
    co_await sleep(io, 20ms);
    EXPECT_EQ(second, false);
    EXPECT_TRUE(sender.is_closed());
    EXPECT_FALSE(co_await sender.send(3)) << "later sends fail at once";
  });
}

TEST(Channel, AWaitingReceiveCanBeCancelled) {
  run([](asio::io_context& io) -> asio::awaitable<void> {
    auto [sender, receiver] = make_channel<int>(1);
    asio::steady_timer timer(io, 10ms);
    auto first = co_await (receiver.receive() || timer.async_wait(asio::use_awaitable));
    EXPECT_EQ(first.index(), 1u) << "the timer wins over an empty channel";
    EXPECT_TRUE(co_await sender.send(7));
    EXPECT_EQ(co_await receiver.receive(), 7) << "the cancelled receive took nothing";
  });
}

TEST(Channel, AWaitingSendCanBeCancelledWithoutLosingOrder) {
  run([](asio::io_context& io) -> asio::awaitable<void> {
    auto [sender, receiver] = make_channel<int>(1);
    EXPECT_TRUE(co_await sender.send(1));
    asio::steady_timer timer(io, 10ms);
    auto result = co_await (sender.send(2) || timer.async_wait(asio::use_awaitable));
    EXPECT_EQ(result.index(), 1u) << "the timer wins over a full channel";
    EXPECT_EQ(co_await receiver.receive(), 1);
    EXPECT_TRUE(co_await sender.send(3));
    EXPECT_EQ(co_await receiver.receive(), 3) << "the cancelled value was never queued";
  });
}

TEST(Channel, WorksAcrossThreads) {
  asio::io_context io;
  auto [sender, receiver] = make_channel<int>(8);
  constexpr int kCount = 20000;
  long long sum = 0;
  asio::co_spawn(io, [&, sender = std::move(sender)]() mutable -> asio::awaitable<void> {
    for (int i = 1; i <= kCount; ++i) co_await sender.send(i);
  }, asio::detached);
  asio::co_spawn(io, [&]() -> asio::awaitable<void> {
    int expected = 1;
    while (auto value = co_await receiver.receive()) {
      EXPECT_EQ(*value, expected++);
      sum += *value;
    }
  }, asio::detached);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back([&] { io.run(); });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(sum, static_cast<long long>(kCount) * (kCount + 1) / 2);
}

}  // namespace
}  // namespace tarn
