// Pairing progress to the window: every published pairing state becomes the
// window event "pairing" with its `PairingView`.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "common/watch.hpp"
#include "server/pairing/pairing_state.hpp"

namespace tarn::framework {
class App;
}

namespace tarn::desktop {

struct DesktopState;

// Sends one "pairing" payload to the windows: the error text, or nothing.
using PairingEmitter = std::function<std::optional<std::string>(std::string payload_json)>;

// Follows `receiver` until its sender is gone. The state current when the
// receiver was made counts as seen: it is never sent.
boost::asio::awaitable<void> pass_pairing_to_window(PairingEmitter emit,
                                                    WatchReceiver<server::PairingState> receiver);

// Starts the task above on the state's runtime, emitting through `app`; the
// task is never joined.
void spawn_pairing_watch(framework::App& app, const DesktopState& state);

}  // namespace tarn::desktop
