/*
 * Turns SIGINT and SIGTERM into an ordinary quit. The wait runs on a thread and io_context of its
 * own, so the handler is normal code that may log and block, and needs none of the service
 * runtime's threads.
 */
#include "desktop/app/stop_signals.hpp"

#include <csignal>
#include <memory>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include "common/log.hpp"
#include "desktop/app/quit.hpp"
#include "desktop/framework/app.hpp"

namespace tarn::desktop {

void watch_stop_signals(framework::App& app) {
  auto context = std::make_shared<boost::asio::io_context>();
  auto signals = std::make_shared<boost::asio::signal_set>(*context, SIGINT, SIGTERM);
  signals->async_wait([&app](const boost::system::error_code& error, int signal) {
    if (error) return;
    log::get("tarn_desktop")->info("stopping on signal {}", signal);
    stop_and_exit(app);
  });
  // The thread's copies keep both objects alive after this function returns; the pending wait
  // keeps `run` from returning.
  std::thread([context, signals] { context->run(); }).detach();
}

}  // namespace tarn::desktop
