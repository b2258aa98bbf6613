// The bounded wait on the server's stop: a stop that ends is waited for, one
// that hangs is left behind once the limit has passed.
#include "desktop/app/quit.hpp"

#include <atomic>
#include <future>

#include <boost/asio/thread_pool.hpp>
#include <gtest/gtest.h>

namespace tarn::desktop {
namespace {

using namespace std::chrono_literals;

TEST(Quit, AStopThatEndsIsWaitedFor) {
  boost::asio::thread_pool pool(1);
  std::atomic<bool> stopped{false};
  EXPECT_TRUE(run_with_limit([&] { stopped = true; }, pool.get_executor(), 60s));
  EXPECT_TRUE(stopped);
  pool.join();
  EXPECT_EQ(kServerStopLimit, 2s);
}

TEST(Quit, AStopThatHangsIsLeftBehindAtTheLimit) {
  boost::asio::thread_pool pool(1);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> started{false};
  EXPECT_FALSE(run_with_limit(
      [&started, released] {
        started = true;
        released.wait();
      },
      pool.get_executor(), 50ms));
  // The hanging stop still holds its thread; it ends once let go.
  release.set_value();
  pool.join();
  EXPECT_TRUE(started);
}

}  // namespace
}  // namespace tarn::desktop
