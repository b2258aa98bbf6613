// Process entry: logging, the async runtime, the core (which runs the League
// client supervisor), the asset task beside it, and a clean end on SIGINT or
// SIGTERM.
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include "assets/attach_loop.hpp"
#include "common/log.hpp"
#include "common/runtime.hpp"
#include "core/engine/handle.hpp"

namespace {

// TARN_DATA_DIR, else "tarn-data" in the working directory.
std::filesystem::path data_directory() {
  const char* configured = std::getenv("TARN_DATA_DIR");
  return configured && *configured ? std::filesystem::path(configured) : std::filesystem::path("tarn-data");
}

// Serves the cached catalog at once, then follows the core's League client.
// Holds only the core's watches, so that it never keeps the core running.
boost::asio::awaitable<void> run_assets(std::filesystem::path root, tarn::BlockingExecutor blocking,
                                        tarn::WatchReceiver<tarn::core::ClientSlot> client,
                                        tarn::WatchReceiver<tarn::core::State> state) {
  auto cache = co_await tarn::assets::open_asset_cache(std::move(root), blocking);
  co_await tarn::assets::run_attach_loop(std::move(cache), std::move(client), std::move(state));
}

}  // namespace

int main() {
  auto logger = tarn::log::get("tarn_desktop");
  tarn::Runtime runtime;

  std::optional<tarn::core::CoreHandle> core =
      tarn::core::start_core(runtime, tarn::core::CoreOptions{});

  boost::asio::co_spawn(runtime.executor(),
                        run_assets(data_directory() / "assets", runtime.blocking_executor(), core->client, core->state),
                        boost::asio::detached);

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
