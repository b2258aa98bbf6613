#include "desktop/app/window_events.hpp"

namespace tarn::desktop {

// Every event keeps the framework's default for now.
void handle_window_event(framework::App&, framework::Window&, framework::WindowEvent&) {}

}  // namespace tarn::desktop
