// The built Tarn program on a virtual display of its own, with a private
// data directory and session bus, driven through the test build's control
// socket and the X tools.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/support/child_process.hpp"
#include "support/temp_directory.hpp"

namespace tarn::testing {

// An Xvfb server on the first free display number.
class VirtualDisplay {
 public:
  VirtualDisplay();
  const std::string& name() const { return name_; }  // ":3"

  // Runs an X tool against this display and gives its output.
  std::string tool(std::vector<std::string> argv) const;

 private:
  std::unique_ptr<ChildProcess> server_;
  std::string name_;
};

struct TarnOptions {
  // Null: no display at all.
  const VirtualDisplay* display = nullptr;
  // The device server's first port; none keeps the program's own (53340).
  std::optional<int> port = 0;
  // Set as given (a data directory of the test's own by default).
  std::map<std::string, std::string> environment;
  // Under a private session bus, as the desktop runs.
  bool session_bus = true;
  // Devices paired before the start, written to the data directory.
  int paired_devices = 0;
};

// The defaults, on `display`.
inline TarnOptions on_display(const VirtualDisplay& display) {
  TarnOptions options;
  options.display = &display;
  return options;
}

class TarnProcess {
 public:
  explicit TarnProcess(TarnOptions options);
  ~TarnProcess();
  TarnProcess(const TarnProcess&) = delete;
  TarnProcess& operator=(const TarnProcess&) = delete;

  const std::filesystem::path& data_dir() const { return data_dir_; }
  ChildProcess& process() { return *process_; }

  // Waits for the log line "Tarn is serving" and for the control socket.
  bool wait_serving(std::chrono::milliseconds timeout = std::chrono::seconds(60));

  // One request on the control socket; its whole answer line.
  nlohmann::ordered_json control(const nlohmann::json& request);
  // The "result" of a request that must succeed (the test fails otherwise).
  nlohmann::ordered_json control_ok(const nlohmann::json& request);

  // The program's own process id (not that of the session bus's runner).
  int pid();
  // The device server's port, from the "Tarn is serving" line.
  int server_port() const;
  // Waits until the window "main" is (or is no longer) mapped, asking the
  // program each time; false when `timeout` passes first.
  bool wait_mapped(bool mapped, std::chrono::milliseconds timeout);

 private:
  TempDirectory dir_{"tarn-desktop-"};
  std::filesystem::path data_dir_;
  std::filesystem::path control_path_;
  std::unique_ptr<ChildProcess> process_;
  int control_fd_ = -1;
};

// The X windows of Tarn's window "main" (its title and the program's class:
// the tray's stand-in icon, without a tray host, carries the title too), one
// id per line.
std::string main_window_search(const VirtualDisplay& display);

// main_window_search once it finds a window, or empty after `limit`: the
// program's requests reach the display server when its main loop next
// flushes them, which can be after it answers the control socket.
std::string wait_for_main_window(const VirtualDisplay& display, std::chrono::milliseconds limit);

// Counts the times `text` occurs in `haystack`.
std::size_t occurrences(const std::string& haystack, const std::string& text);

}  // namespace tarn::testing
