/*
 * Decides whether the window opens by itself at start. A coroutine races the client's connection
 * against a deadline, then reads the phase once and either calls the given function or leaves the
 * window closed. It runs on the state's runtime, while the showing is handed to the main thread.
 */
#include "desktop/app/first_run_window.hpp"

#include <exception>
#include <string>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "common/log.hpp"
#include "desktop/app/desktop_state.hpp"
#include "desktop/app/main_window.hpp"
#include "desktop/app/update/update_install.hpp"
#include "desktop/framework/app.hpp"

namespace tarn::desktop {
namespace {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;

// Takes a point in time rather than a duration, so time spent before the timer starts doesn't
// lengthen the wait.
asio::awaitable<void> wait_until(asio::steady_timer::time_point deadline) {
  asio::steady_timer timer(co_await asio::this_coro::executor, deadline);
  co_await timer.async_wait(asio::use_awaitable);
}

}  // namespace

asio::awaitable<void> wait_for_client_connection(WatchReceiver<core::State>& view) {
  for (;;) {
    // The current value is tested before any wait, so a client that is already connected completes
    // this at once.
    if (view.borrow_and_update()->connection.connected()) co_return;
    const bool published = co_await view.changed();
    if (!published) co_return;
  }
}

asio::awaitable<WindowAtStart> open_window_at_start(std::function<void()> show_window, WatchReceiver<core::State> view,
                                                    std::chrono::milliseconds limit) {
  // An awaitable's body starts only when it is awaited or spawned, so the limit counts from the
  // first run and not from the call.
  const auto deadline = asio::steady_timer::clock_type::now() + limit;
  auto connected = wait_for_client_connection(view);
  auto timeout = wait_until(deadline);
  // The first to finish cancels the other. Which one won is not looked at: connection, lost sender
  // and timeout all lead to the same decision. `view` is held by reference, which works because it
  // lives in this coroutine's frame.
  auto first = std::move(connected) || std::move(timeout);
  co_await std::move(first);

  // Read after the wait, so a game entered in the meantime still keeps the window closed.
  const core::Phase phase = view.borrow()->phase;
  auto logger = log::get("tarn_desktop");
  if (update::is_busy_phase(phase)) {
    logger->info(log::with_fields("not opening the window: the client is busy",
                                  {{"phase", std::string(core::phase_name(phase))}}));
    co_return WindowAtStart::ClientBusy;
  }
  logger->debug(log::with_fields("opening the window at start", {{"phase", std::string(core::phase_name(phase))}}));
  show_window();
  co_return WindowAtStart::Shown;
}

void spawn_open_window_at_start(framework::App& app, const DesktopState& state) {
  // `app` is captured by reference in both lambdas, so it must outlive the spawned task and the
  // main-thread job.
  auto show = [&app] { framework::App::run_on_main([&app] { show_main_window(app); }); };
  asio::co_spawn(state.runtime->executor(), open_window_at_start(std::move(show), state.view),
                 [](std::exception_ptr failure, WindowAtStart) {
                   // An exception from the coroutine arrives here as a pointer and has to be
                   // rethrown to get at its text for the log.
                   if (!failure) return;
                   try {
                     std::rethrow_exception(failure);
                   } catch (const std::exception& e) {
                     log::get("tarn_desktop")->warn("the first-run window task failed: {}", e.what());
                   }
                 });
}

}  // namespace tarn::desktop
