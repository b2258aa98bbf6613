// Process entry: logging, the async runtime, and a clean end on SIGINT/SIGTERM.
#include <csignal>

#include <boost/asio/signal_set.hpp>

#include "common/log.hpp"
#include "common/runtime.hpp"

int main() {
  auto logger = tarn::log::get("tarn_desktop");
  tarn::Runtime runtime;

  boost::asio::io_context signals_context;
  boost::asio::signal_set signals(signals_context, SIGINT, SIGTERM);
  signals.async_wait([&](const boost::system::error_code&, int signal) {
    logger->info("stopping on signal {}", signal);
  });

  logger->info("Tarn is running");
  signals_context.run();
  runtime.stop();
  return 0;
}
