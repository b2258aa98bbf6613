#include "desktop/app/setup.hpp"

#include "common/log.hpp"
#include "desktop/app/pairing_watch.hpp"
#include "desktop/app/stack.hpp"
#include "desktop/framework/app.hpp"

namespace tarn::desktop {

Result<void, StartupError> setup_app(framework::App& app) {
  auto stack = start_stack(app);
  if (!stack) return std::move(stack.error()).with_context("starting Tarn");
  DesktopState state = std::move(*stack);

  log::get("tarn_desktop")->info(log::with_fields("Tarn is serving", {{"url", state.server->lan_url()}}));
  const std::size_t paired = state.server->list_devices().size();
  spawn_pairing_watch(app, state);
  // The first-run window, the tray and the update check join here as they
  // are built.
  (void)paired;

  app.manage<DesktopState>(std::move(state));
  return {};
}

}  // namespace tarn::desktop
