#include "desktop/app/stop_signals.hpp"

#include <csignal>
#include <memory>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include "common/log.hpp"
#include "desktop/app/desktop_state.hpp"
#include "desktop/app/quit.hpp"
#include "desktop/framework/app.hpp"

namespace tarn::desktop {

void watch_stop_signals(framework::App& app) {
  auto context = std::make_shared<boost::asio::io_context>();
  auto signals = std::make_shared<boost::asio::signal_set>(*context, SIGINT, SIGTERM);
  signals->async_wait([&app](const boost::system::error_code& error, int signal) {
    if (error) return;
    auto logger = log::get("tarn_desktop");
    logger->info("stopping on signal {}", signal);
    // Before the stack is up there is no server to stop.
    if (auto* state = app.try_state<DesktopState>()) {
      stop_server_with_timeout(state->server, state->runtime->blocking_executor());
    }
    logger->info("Tarn stopped");
    app.exit(0);
  });
  std::thread([context, signals] { context->run(); }).detach();
}

}  // namespace tarn::desktop
