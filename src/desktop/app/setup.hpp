// The setup step the framework runs once its event loop runs: the service
// stack, the announcement of the server's address, the desktop's tasks, the
// registered state.
#pragma once

#include "common/result.hpp"
#include "desktop/app/startup_error.hpp"

namespace tarn::framework {
class App;
}

namespace tarn::desktop {

Result<void, StartupError> setup_app(framework::App& app);

}  // namespace tarn::desktop
