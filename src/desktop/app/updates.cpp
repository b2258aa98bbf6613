/*
 * Connects the update logic to the desktop framework. Start-up builds the settings, and
 * start_updates registers them as DesktopUpdates and spawns the periodic check. The tray and the
 * two window commands then look that state up, and each has an answer for the time before it is
 * registered. Tray installs run as detached tasks on the framework's runtime, while window
 * commands block their own thread until the coroutine ends. Copies of the installation share one
 * gate, so an install from either side excludes the other.
 */
#include "desktop/app/updates.hpp"

#include <fstream>
#include <sstream>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "common/log.hpp"
#include "desktop/app/build_info.hpp"
#include "desktop/app/config.hpp"
#include "desktop/app/desktop_state.hpp"
#include "desktop/app/update/release.hpp"
#include "desktop/app/update/update_settings.hpp"
#include "desktop/framework/app.hpp"

namespace tarn::desktop {
namespace {

namespace asio = boost::asio;

// Keeps a reference to the app, so the app must outlive every shared_ptr to this object, including
// the one held by the periodic check. emit() answers true whatever becomes of the event.
class AppWindowEvents final : public update::WindowEvents {
 public:
  explicit AppWindowEvents(framework::App& app) : app_(app) {}
  bool emit(std::string_view name, std::string payload_json) override {
    app_.emit(std::string(name), std::move(payload_json));
    return true;
  }

 private:
  framework::App& app_;
};

// A test build may point the program at a test's own feed, key and
// authority; every other build ignores the variables.
void apply_test_feed(update::UpdateSettings& settings, const Environment& environment) {
  if (!test_hooks_built()) return;
  // Each variable works alone: one that is unset leaves the value from the configuration or the
  // build in place.
  if (auto endpoint = environment("TARN_TEST_UPDATE_ENDPOINT")) settings.config.endpoints = {*endpoint};
  if (auto pubkey = environment("TARN_TEST_UPDATE_PUBKEY")) settings.config.pubkey = *pubkey;
  if (auto authority = environment("TARN_TEST_UPDATE_CA")) {
    std::ifstream file(*authority, std::ios::binary);
    std::ostringstream pem;
    pem << file.rdbuf();
    settings.platform.extra_authority_pem = pem.str();
  }
}

// One endpoint without the placeholder host is enough, and an empty list is not live. The host is
// searched for as text anywhere in the URL, not parsed out of it.
bool names_a_live_feed(const update::UpdaterConfig& config) {
  for (const std::string& endpoint : config.endpoints) {
    if (endpoint.find(kPlaceholderUpdateHost) == std::string::npos) return true;
  }
  return false;
}

// Runs one update task to its end on a loop of the calling thread (a thread
// of the framework's pool, which a command may hold while it waits).
template <class T>
T run_to_end(asio::awaitable<T> task) {
  asio::io_context io;
  auto answer = asio::co_spawn(io, std::move(task), asio::use_future);
  // run() returns once the coroutine has finished and no work is left, so the future is ready by
  // then. Calling get() first would block forever, as nothing else drives this loop. get() also
  // rethrows an exception from the task.
  io.run();
  return answer.get();
}

std::optional<core::Phase> current_phase(framework::App& app) {
  auto* tarn = app.try_state<DesktopState>();
  // Before the desktop's state is registered there is no phase, and install_from_tray treats that
  // as not busy.
  if (!tarn) return std::nullopt;
  return tarn->view.borrow()->phase;
}

}  // namespace

update::UpdateSettings desktop_update_settings(const framework::App& app, const Environment& environment) {
  const auto& plugins = app.context().config.plugins;
  const json::Value block = plugins.contains("updater") ? json::Value(plugins["updater"]) : json::Value();
  // `live` is false for now, because a test build may still replace the endpoints. The real value
  // is computed from the final list below. A missing block arrives as a JSON null and gives an
  // empty configuration.
  update::UpdateSettings settings = update::update_settings(block, false, app.context().package_version.to_string());
  apply_test_feed(settings, environment);
  settings.live = names_a_live_feed(settings.config);
  return settings;
}

std::shared_ptr<update::WindowEvents> window_events_of(framework::App& app) {
  return std::make_shared<AppWindowEvents>(app);
}

void start_updates(framework::App& app, update::UpdateSettings settings,
                   std::shared_ptr<update::UpdateMenuItem> item) {
  DesktopUpdates updates;
  // Copied, not moved: the periodic check takes the original further down.
  updates.installation.settings = settings;
  // Replaces the default std::_Exit, so that an install ends the program through the framework's
  // own exit.
  updates.installation.end_process = [&app](int code) { app.exit(code); };
  // From here on try_state finds the updates. Until then the tray does nothing, check_update
  // answers null and install_update says there is nothing newer.
  app.manage<DesktopUpdates>(std::move(updates));
  asio::co_spawn(app.async_runtime().executor(),
                 update::check_updates_periodically(std::move(settings), std::move(item), window_events_of(app)),
                 asio::detached);
}

void install_update_from_tray(framework::App& app, std::function<void()> show_window) {
  auto* updates = app.try_state<DesktopUpdates>();
  if (!updates) return;
  update::TrayInstallHooks hooks;
  hooks.show_window = std::move(show_window);
  hooks.events = window_events_of(app);
  // Set after hooks.events, which the lambda copies. The installation is copied as well, but its
  // gate is a shared_ptr, so the task still competes with the window's installs.
  hooks.start_install = [&app, installation = updates->installation, events = hooks.events] {
    asio::co_spawn(app.async_runtime().executor(), update::run_tray_install(installation, events), asio::detached);
  };
  update::install_from_tray(current_phase(app), hooks);
}

framework::CommandAnswer check_update(framework::App& app) {
  auto* updates = app.try_state<DesktopUpdates>();
  if (!updates) return framework::json_answer("null");
  // The coroutine refers to the registered settings without copying them; that holds because this
  // thread waits here until it ends.
  auto found = run_to_end(update::check_update(updates->installation.settings));
  if (!found) return framework::CommandError{std::move(found.error())};
  return framework::json_answer(update::update_answer_json(*found));
}

framework::CommandAnswer install_update(framework::App& app) {
  auto* updates = app.try_state<DesktopUpdates>();
  if (!updates) return framework::CommandError{"Tarn is already up to date"};
  // Blocks this thread for the whole download. If the tray is already installing, the shared gate
  // refuses and the error text comes back at once after the check.
  auto installed = run_to_end(update::install_update(updates->installation));
  if (!installed) return framework::CommandError{std::move(installed.error())};
  return framework::json_answer("null");
}

}  // namespace tarn::desktop
