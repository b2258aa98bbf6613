#include "desktop/app/quit.hpp"

#include <future>

#include <boost/asio/post.hpp>

#include "desktop/app/desktop_state.hpp"
#include "desktop/framework/app.hpp"
#include "server/server.hpp"

namespace tarn::desktop {

bool run_with_limit(std::function<void()> stop, BlockingExecutor pool, std::chrono::milliseconds limit) {
  auto finished = std::make_shared<std::promise<void>>();
  std::future<void> done = finished->get_future();
  boost::asio::post(pool, [stop = std::move(stop), finished] {
    stop();
    finished->set_value();
  });
  return done.wait_for(limit) == std::future_status::ready;
}

void stop_server_with_timeout(std::shared_ptr<server::RunningServer> server, BlockingExecutor pool) {
  run_with_limit([server = std::move(server)] { server->stop_server(); }, pool, kServerStopLimit);
}

void quit_app(framework::App& app) {
  if (auto* state = app.try_state<DesktopState>()) {
    stop_server_with_timeout(state->server, state->runtime->blocking_executor());
  }
  app.exit(0);
}

}  // namespace tarn::desktop
