// SIGINT and SIGTERM end Tarn like the tray's quit: the device server stops
// (at most 2 s), then the process ends with 0.
#pragma once

namespace tarn::framework {
class App;
}

namespace tarn::desktop {

// Starts a thread that waits for the signals.
void watch_stop_signals(framework::App& app);

}  // namespace tarn::desktop
