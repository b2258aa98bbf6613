/*
 * Runs a detached task that sleeps until the pairing state changes, renders the state as JSON and
 * hands it to an emitter, until the watch's sender is gone. A failed emit is logged and the loop
 * goes on, so one lost update doesn't end the task.
 */
#include "desktop/app/pairing_watch.hpp"

#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "common/log.hpp"
#include "desktop/app/desktop_state.hpp"
#include "desktop/app/pairing_view.hpp"
#include "desktop/framework/app.hpp"

namespace tarn::desktop {

boost::asio::awaitable<void> pass_pairing_to_window(PairingEmitter emit,
                                                    WatchReceiver<server::PairingState> receiver) {
  auto logger = log::get("tarn_desktop");
  for (;;) {
    const bool changed = co_await receiver.changed();
    if (!changed) {
      logger->debug("pairing watch ended");
      co_return;
    }
    // Only the shared value is held while the view is made.
    std::string payload = pairing_view_json(pairing_view(*receiver.borrow_and_update()));
    const auto failure = emit(std::move(payload));
    if (failure) {
      logger->warn("couldn't tell the window about pairing: {}", *failure);
    } else {
      logger->debug("pairing update sent to the window");
    }
  }
}

void spawn_pairing_watch(framework::App& app, const DesktopState& state) {
  // Holds `app` by reference, so the application must outlive the task. This emitter reports no
  // error itself.
  PairingEmitter emit = [&app](std::string payload_json) -> std::optional<std::string> {
    app.emit("pairing", std::move(payload_json));
    return std::nullopt;
  };
  // The subscription is made during this call, so a state published before the task first runs
  // still counts as new.
  boost::asio::co_spawn(state.runtime->executor(),
                        pass_pairing_to_window(std::move(emit), state.server->subscribe_pairing()),
                        boost::asio::detached);
}

}  // namespace tarn::desktop
