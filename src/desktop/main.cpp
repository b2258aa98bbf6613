// Process entry: logging, the async runtime, the League client supervisor,
// and a clean end on SIGINT or SIGTERM.
#include <csignal>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include "common/log.hpp"
#include "common/runtime.hpp"
#include "core/raw/tracked_paths.hpp"
#include "lcu/supervisor.hpp"

namespace {

namespace asio = boost::asio;

tarn::lcu::SupervisorConfig supervisor_config() {
  tarn::lcu::SupervisorConfig config;
  config.uris.assign(tarn::core::TRACKED_PATHS.begin(), tarn::core::TRACKED_PATHS.end());
  config.prefixes = {"/lol-chat/v1/"};
  return config;
}

// Takes the supervisor's messages so that it never waits for room; nothing
// acts on them yet.
asio::awaitable<void> follow(tarn::lcu::LcuEventReceiver events) {
  auto logger = tarn::log::get("tarn_desktop");
  while (auto event = co_await events.receive()) {
    if (const auto* payload = std::get_if<tarn::lcu::Payload>(&*event)) {
      logger->debug("League client event {} {}", tarn::lcu::event_type_name(payload->event_type), payload->uri);
    }
  }
}

}  // namespace

int main() {
  auto logger = tarn::log::get("tarn_desktop");
  tarn::Runtime runtime;

  auto events = tarn::lcu::spawn_supervisor(runtime.executor(), runtime.blocking_executor(), supervisor_config());
  asio::co_spawn(runtime.executor(), follow(std::move(events)), asio::detached);

  asio::io_context signals_context;
  asio::signal_set signals(signals_context, SIGINT, SIGTERM);
  signals.async_wait([&](const boost::system::error_code&, int signal) {
    logger->info("stopping on signal {}", signal);
  });

  logger->info("Tarn is running");
  signals_context.run();
  runtime.stop();
  return 0;
}
