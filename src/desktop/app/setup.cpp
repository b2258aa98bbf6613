/*
 * Starts the stack, then hangs the desktop's parts on it: the pairing task, the tray and the
 * update check. The first failure is returned and ends the setup there.
 */
#include "desktop/app/setup.hpp"

#include "common/log.hpp"
#include "desktop/app/first_run_window.hpp"
#include "desktop/app/pairing_watch.hpp"
#include "desktop/app/stack.hpp"
#include "desktop/app/tray.hpp"
#include "desktop/app/updates.hpp"
#include "desktop/framework/app.hpp"

namespace tarn::desktop {

Result<void, StartupError> setup_app(framework::App& app) {
  auto stack = start_stack(app);
  if (!stack) return std::move(stack.error()).with_context("starting Tarn");
  DesktopState state = std::move(*stack);

  log::get("tarn_desktop")->info(log::with_fields("Tarn is serving", {{"url", state.server->lan_url()}}));
  // Read, like the two tasks below, while `state` still holds the server; registering the state
  // moves it away.
  const std::size_t paired = state.server->list_devices().size();
  spawn_pairing_watch(app, state);
  if (paired == 0) spawn_open_window_at_start(app, state);

  // From here on quitting can find the server to stop.
  app.manage<DesktopState>(std::move(state));
  auto update_item = build_tray(app);
  if (!update_item) return std::move(update_item.error());
  start_updates(app, desktop_update_settings(app, process_environment()), std::move(*update_item));
  return {};
}

}  // namespace tarn::desktop
