// The desktop window "main": brought to the front on request.
#pragma once

#include <string_view>

namespace tarn::framework {
class App;
}

namespace tarn::desktop {

inline constexpr std::string_view kMainWindow = "main";

// Shows the window, leaves the minimized state and takes the focus; a
// request that fails does not stop the next. Main thread.
void show_main_window(framework::App& app);

}  // namespace tarn::desktop
