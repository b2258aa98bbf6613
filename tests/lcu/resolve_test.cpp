// Address lookups bounded by a deadline, on a pool of threads.
#include "lcu/resolve.hpp"

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

namespace tarn::lcu {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// The lookup's answer can arrive on another thread of the pool before the
// waiting side has started to wait; no answer may be lost then, or the lookup
// would sit until its deadline (and every later step of the exchange would
// find its own time gone). With more threads than cores the pool is
// preempted between the two often enough to show such a loss in one run.
TEST(ResolveUntil, EveryAnswerArrivingOnAnotherThreadOfThePoolIsTaken) {
  constexpr int kLookups = 3000;
  asio::io_context io;
  auto work = asio::make_work_guard(io);
  std::vector<std::thread> pool;
  for (int i = 0; i < 16; ++i) pool.emplace_back([&io] { io.run(); });

  UrlTarget target;
  target.host = "127.0.0.1";
  target.port = "8443";
  std::mutex mutex;
  std::vector<std::string> failures;
  std::atomic<int> answered = 0;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  for (int i = 0; i < kLookups; ++i) {
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
          auto found = co_await resolve_until(target, deadline);
          if (std::chrono::steady_clock::now() >= deadline) {
            std::lock_guard lock(mutex);
            failures.push_back("answered only at the deadline");
          } else if (!found) {
            std::lock_guard lock(mutex);
            failures.push_back(found.error());
          } else if (found->size() != 1 || found->begin()->endpoint().port() != 8443) {
            std::lock_guard lock(mutex);
            failures.push_back("wrong addresses");
          }
          ++answered;
        },
        asio::detached);
  }
  work.reset();
  for (auto& thread : pool) thread.join();

  EXPECT_EQ(answered, kLookups);
  EXPECT_TRUE(failures.empty()) << failures.size() << " failed, first: " << failures.front();
}

}  // namespace
}  // namespace tarn::lcu
