// What Tarn does when something happens to a window.
#pragma once

#include "desktop/framework/window.hpp"

namespace tarn::framework {
class App;
}

namespace tarn::desktop {

void handle_window_event(framework::App& app, framework::Window& window, framework::WindowEvent& event);

}  // namespace tarn::desktop
