// The engine harness: the core on a runtime of its own, the fake League
// client and the Live Client Data stand-in.
#include "support/engine_harness.hpp"

#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

namespace tarn::core::testing {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;

// Runs the core against fake servers and lets a test thread wait for what it publishes. start
// builds the options and keeps the handle, which the waiting and executing calls dereference, so
// it must come first. await_state and execute run coroutines on the runtime and block the calling
// thread on a future, while await_client polls. A second receiver of the state watch outlives the
// handle, so the destructor can see the core end before it drops the runtime.
CoreTimings short_timings() {
  CoreTimings timings;
  timings.game_time = 150ms;
  timings.chat = 50ms;
  timings.lobby_resync = 400ms;
  timings.chat_spacing = 300ms;
  return timings;
}

EngineHarness::EngineHarness() = default;

EngineHarness::~EngineHarness() {
  handle_.reset();
  // The core ends at its next turn once the last command sender is gone;
  // its end closes the state watch.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (closed_probe_ && !closed_probe_->is_closed() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_TRUE(!closed_probe_ || closed_probe_->is_closed()) << "the core did not end";
  closed_probe_.reset();
  runtime_.reset();
}

void EngineHarness::start(const std::function<void(CoreOptions&)>& adjust) {
  CoreOptions options;
  options.timings = short_timings();
  options.retry = 30ms;
  options.probe_interval = 10ms;
  options.client_options = lcu::ClientOptions{lcu_.root_pem(), 2s};
  options.live = lcu::LiveClientOptions{live_lcu_.base_url() + "/liveclientdata/gamestats", live_lcu_.root_pem(), 1s};
  // Runs after the defaults are set, so a test can override any of them.
  if (adjust) adjust(options);
  handle_ = start_core(*runtime_, std::move(options));
  closed_probe_ = handle_->state;
}

std::optional<State> EngineHarness::await_state(const std::function<bool(const State&)>& wanted,
                                                std::chrono::milliseconds limit) {
  WatchReceiver<State> receiver = handle_->state;
  auto waiting = asio::co_spawn(
      runtime_->executor(),
      [&]() -> asio::awaitable<std::optional<State>> {
        // One timer serves the whole loop, so limit bounds the total wait and does not restart
        // with each update.
        asio::steady_timer timer(co_await asio::this_coro::executor, limit);
        for (;;) {
          // Marks the value as seen before testing it, so a State published during the test still
          // wakes changed().
          const auto state = receiver.borrow_and_update();
          if (wanted(*state)) co_return *state;
          auto changed_or_late = receiver.changed() || timer.async_wait(asio::use_awaitable);
          auto first = co_await std::move(changed_or_late);
          // Index 1 means the timer won, and a false from changed() that the watch closed; both
          // give none.
          if (first.index() == 1 || !std::get<0>(first)) co_return std::nullopt;
        }
      },
      asio::use_future);
  // Blocking here keeps the locals alive that the coroutine captured by reference.
  return waiting.get();
}

bool EngineHarness::await_client(bool present, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (handle_->client.borrow()->has_value() != present) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

CommandResult EngineHarness::execute(Command cmd) {
  auto running = asio::co_spawn(runtime_->executor(), handle_->execute(std::move(cmd)), asio::use_future);
  return running.get();
}

void EngineHarness::count_wakeups() {
  auto follower = [receiver = handle_->state, count = wakeups_]() mutable -> asio::awaitable<void> {
    // The current value is marked as seen first, so only later changes count.
    receiver.borrow_and_update();
    while (co_await receiver.changed()) {
      receiver.borrow_and_update();
      ++*count;
    }
  };
  asio::co_spawn(runtime_->executor(), std::move(follower), asio::detached);
}

}  // namespace tarn::core::testing
