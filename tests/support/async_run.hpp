// Running coroutines in tests: one coroutine to its end on a fresh
// io_context, a pause, and waiting for a coroutine spawned on another thread.
#pragma once

#include <chrono>
#include <exception>
#include <future>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

namespace tarn::testing {

// Runs `body(io)` to its end on a fresh io_context; fails the test when it
// does not finish within `limit`.
template <class Body>
void run_coroutine(Body body, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  boost::asio::io_context io;
  bool finished = false;
  boost::asio::co_spawn(
      io,
      [&]() -> boost::asio::awaitable<void> {
        co_await body(io);
        finished = true;
      },
      [](std::exception_ptr e) {
        if (e) std::rethrow_exception(e);
      });
  io.run_for(limit);
  ASSERT_TRUE(finished) << "the coroutine did not finish";
}

inline boost::asio::awaitable<void> sleep_for(std::chrono::milliseconds duration) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, duration);
  co_await timer.async_wait(boost::asio::use_awaitable);
}

// Spawns `body()` on `executor`; the future is ready when it has finished.
template <class Executor, class Body>
std::future<void> spawn_with_future(Executor executor, Body body) {
  return boost::asio::co_spawn(executor, std::move(body), boost::asio::use_future);
}

// Waits for a spawned coroutine, failing the test if it takes longer than
// `limit` (a lost wake-up) and passing on what it threw.
inline void expect_finishes(std::future<void>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  ASSERT_EQ(done.wait_for(limit), std::future_status::ready) << "the coroutine did not finish";
  done.get();
}

}  // namespace tarn::testing
