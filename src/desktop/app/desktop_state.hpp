// The desktop's registered state: the application's runtime, the running
// device server and the desktop's view of the League client state.
#pragma once

#include <memory>

#include "common/runtime.hpp"
#include "common/watch.hpp"
#include "core/view/state.hpp"
#include "server/server.hpp"

namespace tarn::desktop {

struct DesktopState {
  std::unique_ptr<Runtime> runtime;
  std::shared_ptr<server::RunningServer> server;
  WatchReceiver<core::State> view;
};

}  // namespace tarn::desktop
