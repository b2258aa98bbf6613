/*
 * Looks the window up by label and does nothing when there is none; showing comes before focusing.
 */
#include "desktop/app/main_window.hpp"

#include "desktop/framework/app.hpp"

namespace tarn::desktop {

void show_main_window(framework::App& app) {
  framework::Window* window = app.window(kMainWindow);
  if (!window) return;
  window->show();
  window->unminimize();
  window->set_focus();
}

}  // namespace tarn::desktop
