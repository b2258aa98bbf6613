#include "desktop/app/window_events.hpp"

#include "desktop/framework/app.hpp"

namespace tarn::desktop {

// Closing hides: the window and its page live as long as the process, which
// only the tray ends.
void handle_window_event(framework::App&, framework::Window& window, framework::WindowEvent& event) {
  if (event.kind != framework::WindowEvent::Kind::CloseRequested) return;
  event.prevent_close = true;
  window.hide();
}

}  // namespace tarn::desktop
