// The service stack behind the window: the application's runtime, the core,
// the asset cache and its task, the paired-device store and the device
// server, started in that order.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "common/result.hpp"
#include "common/runtime.hpp"
#include "desktop/app/desktop_state.hpp"
#include "desktop/app/directories.hpp"
#include "desktop/app/startup_error.hpp"

namespace tarn::framework {
class App;
}

namespace tarn::desktop {

// Blocks until the whole stack is up or has failed. Errors: "starting the
// async runtime: ...", "opening the device store: ...", or the device
// server's own error.
Result<DesktopState, StartupError> start_stack(framework::App& app);

struct StartedServices {
  std::shared_ptr<server::RunningServer> server;
  WatchReceiver<core::State> view;
};

// The start block, on `runtime`: the core, the asset cache (waited for),
// its attach task, the device store, then the device server.
Result<StartedServices, StartupError> start_services(Runtime& runtime, std::optional<std::filesystem::path> web_dir,
                                                     const std::filesystem::path& data_dir);

}  // namespace tarn::desktop
