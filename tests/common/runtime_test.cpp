#include "common/runtime.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_future.hpp>

namespace tarn {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// Work posted from several threads, and work resumed after timers and after
// awaiting the other executor, all runs on the serial executor's one thread,
// which is none of the workers.
TEST(RuntimeTest, SerialExecutorRunsEverythingOnOneThreadOfItsOwn) {
  std::mutex mutex;
  std::set<std::thread::id> serial_threads;
  auto note = [&] {
    std::lock_guard lock(mutex);
    serial_threads.insert(std::this_thread::get_id());
  };
  // After what its tasks use, so that it stops them first.
  Runtime runtime(2, 1);

  auto hop = [&]() -> asio::awaitable<std::thread::id> {
    for (int i = 0; i < 20; ++i) {
      note();
      asio::steady_timer timer(co_await asio::this_coro::executor, 1ms);
      co_await timer.async_wait(asio::use_awaitable);
      note();
      // A round trip through the workers comes back to the serial thread.
      auto on_worker = []() -> asio::awaitable<void> { co_return; };
      co_await asio::co_spawn(runtime.executor(), on_worker(), asio::use_awaitable);
      note();
    }
    co_return std::this_thread::get_id();
  };
  auto done = asio::co_spawn(runtime.serial_executor(), hop(), asio::use_future);

  std::vector<std::thread> posters;
  std::vector<std::future<void>> posted;
  for (int t = 0; t < 4; ++t) {
    auto promise = std::make_shared<std::promise<void>>();
    posted.push_back(promise->get_future());
    posters.emplace_back([&, promise] {
      for (int i = 0; i < 50; ++i) asio::post(runtime.serial_executor(), note);
      asio::post(runtime.serial_executor(), [promise] { promise->set_value(); });
    });
  }
  for (auto& poster : posters) poster.join();
  for (auto& each : posted) ASSERT_EQ(each.wait_for(5s), std::future_status::ready);
  ASSERT_EQ(done.wait_for(5s), std::future_status::ready);
  const std::thread::id serial = done.get();

  auto worker_id = asio::co_spawn(
      runtime.executor(), []() -> asio::awaitable<std::thread::id> { co_return std::this_thread::get_id(); },
      asio::use_future);
  std::lock_guard lock(mutex);
  EXPECT_EQ(serial_threads, std::set<std::thread::id>{serial});
  EXPECT_NE(worker_id.get(), serial);
  EXPECT_NE(serial, std::this_thread::get_id());
}

}  // namespace
}  // namespace tarn
