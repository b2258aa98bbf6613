// What the framework needs of the platform's window system: its event loop,
// jobs for the main thread, windows with a web view and the tray. The GTK
// backend is in *_gtk.cpp (the tray through Ayatana AppIndicator); nothing
// outside those files includes GTK.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "desktop/framework/app_config.hpp"
#include "desktop/framework/command.hpp"
#include "desktop/framework/rgba_image.hpp"
#include "desktop/framework/tray.hpp"
#include "desktop/framework/web_resource.hpp"
#include "desktop/framework/window.hpp"

namespace tarn::framework::platform {

struct PlatformError {
  std::string message;
};

// Connects to the display; fails when there is none. The program's name
// towards the display server is the application's identifier.
Result<void, PlatformError> init(const AppConfig& config);

// Runs the event loop on the calling (main) thread; does not come back.
[[noreturn]] void run_event_loop();

// Queues `job` for the main thread's event loop; from any thread. A call on
// the main thread while the loop dispatches runs the job at once.
void run_on_main(std::function<void()> job);

// Queues `job` for the event loop's next idle turn, never at once.
void queue_on_main(std::function<void()> job);

// The folder of the program file, when it can be found.
std::optional<std::filesystem::path> resource_dir();

// What a window needs of the application.
class WindowHost {
 public:
  virtual ~WindowHost() = default;
  virtual WebResponse serve(std::string_view path) = 0;
  virtual const std::vector<std::string>& page_scripts() const = 0;
  virtual const RgbaImage& icon() const = 0;
  // A call from the page; `reply` runs on the main thread, once.
  virtual void page_call(Window& window, Caller caller, std::string name, std::string args_json,
                         std::function<void(CommandAnswer)> reply) = 0;
  virtual void window_event(Window& window, WindowEvent& event) = 0;
};

// Creates the window realized (so the display server knows it and its
// minimum size) but shown only when the configuration says so, and starts
// loading its page. `host` outlives the window.
Result<std::unique_ptr<Window>, PlatformError> create_window(const WindowConfig& config, WindowHost& host);

// Creates the notification-area icon with its menu. Works, without showing
// anything, when no tray host runs.
Result<std::unique_ptr<Tray>, PlatformError> create_tray(TrayConfig config);

}  // namespace tarn::framework::platform
