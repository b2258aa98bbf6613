/*
 * Ends the process within a bounded time: the server's stop runs on the blocking pool while the
 * calling thread waits for it up to a limit, then the application exits either way.
 */
#include "desktop/app/quit.hpp"

#include <future>

#include <boost/asio/post.hpp>

#include "common/log.hpp"
#include "desktop/app/desktop_state.hpp"
#include "desktop/framework/app.hpp"
#include "server/server.hpp"

namespace tarn::desktop {

bool run_with_limit(std::function<void()> stop, BlockingExecutor pool, std::chrono::milliseconds limit) {
  // Shared with the job, which may finish after the limit, when this frame is gone; its promise
  // must still exist then.
  auto finished = std::make_shared<std::promise<void>>();
  std::future<void> done = finished->get_future();
  boost::asio::post(pool, [stop = std::move(stop), finished] {
    stop();
    finished->set_value();
  });
  // A future taken from a promise doesn't block when destroyed, so a late stop can't hold up the
  // return.
  return done.wait_for(limit) == std::future_status::ready;
}

void stop_server_with_timeout(std::shared_ptr<server::RunningServer> server, BlockingExecutor pool) {
  run_with_limit([server = std::move(server)] { server->stop_server(); }, pool, kServerStopLimit);
}

void stop_and_exit(framework::App& app) {
  // Before the stack is up there is no server to stop.
  if (auto* state = app.try_state<DesktopState>()) {
    stop_server_with_timeout(state->server, state->runtime->blocking_executor());
  }
  log::get("tarn_desktop")->info("Tarn stopped");
  app.exit(0);
}

void quit_app(framework::App& app) {
  log::get("tarn_desktop")->info("quitting");
  stop_and_exit(app);
}

}  // namespace tarn::desktop
