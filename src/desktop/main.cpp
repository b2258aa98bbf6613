// Process entry: logging, the async runtime, the core (which runs the League
// client supervisor), and a clean end on SIGINT or SIGTERM.
#include <csignal>
#include <optional>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include "common/log.hpp"
#include "common/runtime.hpp"
#include "core/engine/handle.hpp"

int main() {
  auto logger = tarn::log::get("tarn_desktop");
  tarn::Runtime runtime;

  std::optional<tarn::core::CoreHandle> core =
      tarn::core::start_core(runtime.executor(), runtime.blocking_executor(), tarn::core::CoreOptions{});

  boost::asio::io_context signals_context;
  boost::asio::signal_set signals(signals_context, SIGINT, SIGTERM);
  signals.async_wait([&](const boost::system::error_code&, int signal) {
    logger->info("stopping on signal {}", signal);
  });

  logger->info("Tarn is running");
  signals_context.run();
  // Letting go of the handle ends the core's loop at its next turn; the
  // runtime's end does not wait for that.
  core.reset();
  runtime.stop();
  return 0;
}
