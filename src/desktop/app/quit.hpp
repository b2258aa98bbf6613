// Ending Tarn: the device server stops, for at most 2 s, then the process
// ends with 0 whatever the stop did.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "common/runtime.hpp"

namespace tarn::server {
class RunningServer;
}
namespace tarn::framework {
class App;
}

namespace tarn::desktop {

inline constexpr std::chrono::milliseconds kServerStopLimit{2000};

// Runs `stop` on `pool` and waits for it at most `limit`; whether it ended
// in time. A stop that is late goes on by itself and keeps what it captured.
bool run_with_limit(std::function<void()> stop, BlockingExecutor pool, std::chrono::milliseconds limit);

// Stops the server's HTTP side on `pool`, waiting at most kServerStopLimit.
// Whether the stop ended in time is not reported.
void stop_server_with_timeout(std::shared_ptr<server::RunningServer> server, BlockingExecutor pool);

// Ends Tarn: the server's stop when the desktop's state is registered, then
// "Tarn stopped" in the log and the application's exit with 0. Blocks the
// calling thread meanwhile.
[[noreturn]] void stop_and_exit(framework::App& app);

// The tray's quit: "quitting" in the log, then stop_and_exit.
[[noreturn]] void quit_app(framework::App& app);

}  // namespace tarn::desktop
