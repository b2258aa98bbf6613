/*
 * Starts the services in the order they depend on each other, all on one runtime, and returns them
 * as the desktop's state. The calling thread waits while the asset cache opens on the runtime. The
 * core's handle ends up in the server's link, so the asset task and the window's view take their
 * parts of it first. A failed step comes back as an error, and what was already started is
 * released with the frames that own it.
 */
#include "desktop/app/stack.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_future.hpp>

#include "assets/attach_loop.hpp"
#include "common/log.hpp"
#include "core/engine/handle.hpp"
#include "desktop/app/build_info.hpp"
#include "desktop/framework/app.hpp"
#include "server/core_link.hpp"
#include "server/store/device_store.hpp"

namespace tarn::desktop {
namespace {

// The test build lets a test choose the device server's first port
// (TARN_TEST_PORT, 0 for any free one) so that tests running side by side do
// not take each other's ports.
std::optional<std::uint16_t> test_port(const Environment& environment) {
  // Without the test hooks the variable isn't even read.
  if (!test_hooks_built()) return std::nullopt;
  auto text = environment("TARN_TEST_PORT");
  if (!text) return std::nullopt;
  std::uint16_t port = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), port);
  // The whole text must be a port: "8080" gives 8080, while "80a" stops early and "70000" doesn't
  // fit 16 bits. Such text counts as no choice, and the default port stays.
  if (error != std::errc{} || end != text->data() + text->size()) return std::nullopt;
  return port;
}

// Waits in ordinary code for a coroutine that runs on the runtime. Don't call it from one of the
// runtime's own threads: it would block a thread the coroutine may need.
assets::AssetCache open_assets(Runtime& runtime, std::filesystem::path root) {
  std::optional<assets::AssetCache> opened;
  auto opening = [&]() -> boost::asio::awaitable<void> {
    opened = co_await assets::open_asset_cache(root, runtime.blocking_executor());
  };
  // `get` keeps this frame, which the coroutine uses by reference, alive until the coroutine ends,
  // and rethrows what it threw.
  boost::asio::co_spawn(runtime.executor(), opening, boost::asio::use_future).get();
  return std::move(*opened);
}

// Finding no directory is no startup error: the server is then started without one.
std::optional<std::filesystem::path> choose_web_directory(const framework::App& app) {
  auto logger = log::get("tarn_desktop");
  const auto candidates = web_directory_candidates(process_environment(), app.resource_dir(), built_web_directory());
  auto chosen = first_with_index(candidates);
  if (chosen) {
    logger->info("web UI from {}", chosen->string());
  } else {
    logger->warn("no web UI has been built: devices get no web application (build it with `npm run build` in web/)");
  }
  return chosen;
}

}  // namespace

Result<StartedServices, StartupError> start_services(Runtime& runtime, std::optional<std::filesystem::path> web_dir,
                                                     const std::filesystem::path& data_dir) {
  core::CoreHandle core = core::start_core(runtime, core::CoreOptions{});
  // A receiver of its own for the caller, taken before `core` is moved into the server's link.
  WatchReceiver<core::State> view = core.state;

  assets::AssetCache assets = open_assets(runtime, data_dir / "assets");
  // Holds only the core's watches, so that it never keeps the core running.
  boost::asio::co_spawn(runtime.executor(), assets::run_attach_loop(assets, core.client, core.state),
                        boost::asio::detached);

  auto devices = server::DeviceStore::open(data_dir / "devices.json");
  if (!devices) return StartupError(devices.error().to_string()).with_context("opening the device store");

  server::ServerConfig config = server::ServerConfig::defaults();
  config.web_dir = std::move(web_dir);
  if (auto port = test_port(process_environment())) config.port = *port;

  // Comes last because it takes over the configuration, the device store and the core.
  auto started = server::start_server(std::move(config), std::move(*devices), server::make_core_link(std::move(core)),
                                      assets);
  if (!started) return StartupError(started.error().to_string());
  // Shared, so that a stop still running after its time limit can keep the server alive.
  return StartedServices{std::make_shared<server::RunningServer>(std::move(*started)), std::move(view)};
}

Result<DesktopState, StartupError> start_stack(framework::App& app) {
  // On the heap, so that the runtime keeps its address when its ownership moves into the returned
  // state; the services were started with a reference to it.
  std::unique_ptr<Runtime> runtime;
  try {
    // hardware_concurrency may return 0 when the count is unknown: 0 and 1 both give 2 threads, 8
    // gives 8.
    runtime = std::make_unique<Runtime>(std::max(2u, std::thread::hardware_concurrency()));
  } catch (const std::system_error& error) {
    return StartupError(error.what()).with_context("starting the async runtime");
  }
  const std::filesystem::path data_dir = data_directory(process_environment());
  auto web_dir = choose_web_directory(app);

  auto started = start_services(*runtime, std::move(web_dir), data_dir);
  // On failure the runtime goes with this frame, and with it the core and
  // the asset task.
  if (!started) return std::move(started.error());
  return DesktopState{std::move(runtime), std::move(started->server), std::move(started->view)};
}

}  // namespace tarn::desktop
