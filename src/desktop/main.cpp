// Process entry: logging, the async runtime, the core (which runs the League
// client supervisor), the asset cache and its attach task, the paired-device
// store and the device server, and a bounded stop on SIGINT or SIGTERM.
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/use_future.hpp>
#include <spdlog/spdlog.h>

#include "assets/attach_loop.hpp"
#include "common/log.hpp"
#include "common/runtime.hpp"
#include "core/engine/handle.hpp"
#include "server/core_link.hpp"
#include "server/store/device_store.hpp"
#include "server/server.hpp"

namespace {

std::optional<std::filesystem::path> directory_from_environment(const char* name) {
  const char* configured = std::getenv(name);
  if (!configured || !*configured) return std::nullopt;
  return std::filesystem::path(configured);
}

// TARN_DATA_DIR, else "tarn-data" in the working directory.
std::filesystem::path data_directory() {
  return directory_from_environment("TARN_DATA_DIR").value_or(std::filesystem::path("tarn-data"));
}

// Serves the newest catalog on disk at once; waiting for it before the
// server starts means the catalog route has it from the first request.
tarn::assets::AssetCache open_assets(tarn::Runtime& runtime, std::filesystem::path root) {
  std::optional<tarn::assets::AssetCache> opened;
  auto opening = [&]() -> boost::asio::awaitable<void> {
    opened = co_await tarn::assets::open_asset_cache(root, runtime.blocking_executor());
  };
  boost::asio::co_spawn(runtime.executor(), opening, boost::asio::use_future).get();
  return std::move(*opened);
}

}  // namespace

int main() {
  auto logger = tarn::log::get("tarn_desktop");
  tarn::Runtime runtime;
  std::optional<tarn::server::RunningServer> server;

  std::optional<tarn::core::CoreHandle> core =
      tarn::core::start_core(runtime, tarn::core::CoreOptions{});

  const std::filesystem::path data_dir = data_directory();
  auto devices = tarn::server::DeviceStore::open(data_dir / "devices.json");
  if (!devices) {
    logger->error("starting Tarn: opening the device store: {}", devices.error().to_string());
    return 1;
  }

  tarn::assets::AssetCache assets = open_assets(runtime, data_dir / "assets");
  // Holds only the core's watches, so that it never keeps the core running.
  boost::asio::co_spawn(runtime.executor(), tarn::assets::run_attach_loop(assets, core->client, core->state),
                        boost::asio::detached);

  tarn::server::ServerConfig config = tarn::server::ServerConfig::defaults();
  config.web_dir = directory_from_environment("TARN_WEB_DIR");
  auto started = tarn::server::start_server(std::move(config), std::move(*devices), tarn::server::make_core_link(*core),
                                            assets);
  if (!started) {
    logger->error("starting Tarn: {}", started.error().to_string());
    return 1;
  }
  server.emplace(std::move(*started));
  logger->info(tarn::log::with_fields("Tarn is serving", {{"url", server->lan_url()}}));

  boost::asio::io_context signals_context;
  boost::asio::signal_set signals(signals_context, SIGINT, SIGTERM);
  signals.async_wait([&](const boost::system::error_code&, int signal) {
    logger->info("stopping on signal {}", signal);
  });
  signals_context.run();

  // Bounded: the server ends every connection within two seconds.
  server->stop_server();
  logger->info("Tarn stopped");
  spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& each) { each->flush(); });
  // Sessions the stop froze still wait on the core's channels, and the core's
  // loop waits on theirs, each on an event loop of another thread; tearing
  // them down one by one could wake a waiter on a loop already gone. Every
  // file Tarn keeps is written whole when it changes, so ending the process
  // here loses nothing.
  std::_Exit(0);
}
