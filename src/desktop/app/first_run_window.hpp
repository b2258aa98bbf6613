// The window on a first start: with no paired device it opens by itself
// once the League client is connected (or after 5 s), unless the client is
// in a ready check, champion select or a game.
#pragma once

#include <chrono>
#include <functional>

#include <boost/asio/awaitable.hpp>

#include "common/watch.hpp"
#include "core/view/state.hpp"

namespace tarn::framework {
class App;
}

namespace tarn::desktop {

struct DesktopState;

inline constexpr std::chrono::milliseconds kFirstRunWait{5000};

// Completes once the latest view shows a connected League client, or once
// the view's sender is gone.
boost::asio::awaitable<void> wait_for_client_connection(WatchReceiver<core::State>& view);

enum class WindowAtStart { Shown, ClientBusy };

// Waits for the connection at most `limit` from its first run, then decides
// once on the phase of the latest view: a busy phase logs INFO "not opening
// the window: the client is busy" with the phase; any other calls
// `show_window`.
boost::asio::awaitable<WindowAtStart> open_window_at_start(std::function<void()> show_window,
                                                           WatchReceiver<core::State> view,
                                                           std::chrono::milliseconds limit = kFirstRunWait);

// Spawns open_window_at_start on the state's runtime; the window is shown
// by a job on the main thread.
void spawn_open_window_at_start(framework::App& app, const DesktopState& state);

}  // namespace tarn::desktop
