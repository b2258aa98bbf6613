/*
 * Sets up the program under test and talks to it. VirtualDisplay runs an Xvfb server and points X
 * tools at it; TarnProcess builds an environment and data folder, starts the program, and then
 * follows it through its log output and a control socket. Call wait_serving before the first
 * control request, because the connection is made on that request and fails if the socket is not
 * there yet. The free functions look at the same windows from the display server's side.
 */
#include "desktop/support/tarn_process.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "server/store/device_store.hpp"
#include "support/test_device.hpp"

namespace tarn::testing {

VirtualDisplay::VirtualDisplay() {
  // -displayfd 1: the server picks a free display and writes its number to
  // its standard output once it accepts clients.
  server_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"},
      own_environment());
  // Waits for the line break and not just a digit, since a number such as 12 could arrive in two
  // pieces. "3\n" then becomes the name ":3".
  if (!server_->wait_for_output("\n", std::chrono::seconds(30))) {
    throw std::runtime_error("Xvfb did not start: " + server_->errors());
  }
  std::string number = server_->output();
  number.erase(number.find('\n'));
  name_ = ":" + number;
}

std::string VirtualDisplay::tool(std::vector<std::string> argv) const {
  auto environment = own_environment();
  environment["DISPLAY"] = name_;
  return run_tool(std::move(argv), std::move(environment));
}

TarnProcess::TarnProcess(TarnOptions options) : data_dir_(dir_.path() / "data"), control_path_(dir_.path() / "control") {
  auto environment = own_environment();
  // Dropped so that the tester's own session cannot leak in: without `options.display` the program
  // has no display at all.
  environment.erase("DISPLAY");
  environment.erase("TARN_WEB_DIR");
  environment.erase("LOCALAPPDATA");
  if (options.display) environment["DISPLAY"] = options.display->name();
  environment["TARN_DATA_DIR"] = data_dir_.string();
  environment["TARN_TEST_CONTROL"] = control_path_.string();
  // A League client address where nothing listens, instead of a search of
  // this machine's processes.
  environment["TARN_LCU_URL"] = "https://127.0.0.1:9";
  environment["NO_AT_BRIDGE"] = "1";
  environment["NO_COLOR"] = "1";
  // Temporary files (the tray's icon folder) stay in the test's own folder,
  // also when the test ends the program by force.
  environment["TMPDIR"] = dir_.path().string();
  if (options.port) environment["TARN_TEST_PORT"] = std::to_string(*options.port);
  // Applied last, so a test can override any value set above. data_dir() and the control path
  // still give the defaults.
  for (auto& [name, value] : options.environment) environment[name] = value;

  // The devices must be in the file before the program starts. The store object is gone by the end
  // of this block, ahead of the spawn.
  if (options.paired_devices > 0) {
    std::filesystem::create_directories(data_dir_);
    auto store = server::DeviceStore::open(data_dir_ / "devices.json");
    if (!store) throw std::runtime_error("cannot open the device store: " + store.error().message);
    for (int i = 0; i < options.paired_devices; ++i) {
      if (!(*store)->add_device(new_device_key().public_key, "Phone " + std::to_string(i + 1))) {
        throw std::runtime_error("cannot add a paired device");
      }
    }
  }

  std::vector<std::string> argv;
  // With the wrapper, the child process is the bus runner, so its pid is not the program's; pid()
  // asks the program itself.
  if (options.session_bus) argv = {"dbus-run-session", "--"};
  argv.push_back(TARN_EXECUTABLE);
  process_ = std::make_unique<ChildProcess>(std::move(argv), std::move(environment));
}

// Closes only the connection. The members then go in reverse order, so `process_` kills the
// program before its folder `dir_` goes.
TarnProcess::~TarnProcess() {
  if (control_fd_ >= 0) close(control_fd_);
}

bool TarnProcess::wait_serving(std::chrono::milliseconds timeout) {
  // Each wait gets the full timeout, so the two together can take twice as long. The order of the
  // two lines in the log does not matter.
  return process_->wait_for_output("test control socket at", timeout) &&
         process_->wait_for_output("Tarn is serving", timeout);
}

nlohmann::ordered_json TarnProcess::control(const nlohmann::json& request) {
  // Opened on the first request and kept for later ones.
  if (control_fd_ < 0) {
    control_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and the last byte is left alone, so the path stays
    // null-terminated.
    std::strncpy(address.sun_path, control_path_.c_str(), sizeof address.sun_path - 1);
    if (connect(control_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      throw std::runtime_error("cannot reach the control socket");
    }
  }
  const std::string line = request.dump() + "\n";
  if (write(control_fd_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    throw std::runtime_error("control socket write failed");
  }
  // Read byte by byte so that nothing after the line break is taken from the next answer. There is
  // no time limit here; a connection closed without an answer leaves an empty text, and the parse
  // throws.
  std::string answer;
  char c = 0;
  while (read(control_fd_, &c, 1) == 1 && c != '\n') answer += c;
  return nlohmann::ordered_json::parse(answer);
}

nlohmann::ordered_json TarnProcess::control_ok(const nlohmann::json& request) {
  auto answer = control(request);
  // An answer without "ok" counts as failed. The check records the failure but does not stop the
  // test, so the caller may get a null value back.
  EXPECT_EQ(answer.value("ok", false), true) << request.dump() << " -> " << answer.dump();
  return answer.contains("result") ? answer["result"] : nlohmann::ordered_json();
}

int TarnProcess::pid() { return control_ok({{"op", "pid"}})["pid"].get<int>(); }

int TarnProcess::server_port() const {
  std::smatch match;
  const std::string output = process_->output();
  // The greedy match runs to the last colon followed by digits, so a line ending in ":53340" gives
  // 53340. The result is 0 while no such line has been logged.
  if (!std::regex_search(output, match, std::regex(R"(Tarn is serving url=http://[^\s]+:(\d+))"))) return 0;
  return std::stoi(match[1]);
}

bool TarnProcess::wait_mapped(bool mapped, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (control_ok({{"op", "window_state"}})["mapped"] == mapped) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // The display server maps a window a moment after the program asks.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string main_window_search(const VirtualDisplay& display) {
  std::string found;
  std::istringstream ids(display.tool({"xdotool", "search", "--name", "^Tarn$"}));
  for (std::string id; std::getline(ids, id);) {
    // The quotes make the class match as a whole and not as part of a longer one.
    if (display.tool({"xprop", "-id", id, "WM_CLASS"}).find("\"ai.brostavend.tarn.desktop\"") != std::string::npos) {
      found += id + "\n";
    }
  }
  return found;
}

std::string wait_for_main_window(const VirtualDisplay& display, std::chrono::milliseconds limit) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  for (;;) {
    std::string found = main_window_search(display);
    // The limit is checked after a search, so even a limit of zero searches once.
    if (!found.empty() || std::chrono::steady_clock::now() >= give_up) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

std::size_t occurrences(const std::string& haystack, const std::string& text) {
  std::size_t count = 0;
  // Continues after the whole match, so overlapping ones are not counted: "aa" occurs twice in
  // "aaaa". `text` must not be empty, or the search would not advance.
  for (auto at = haystack.find(text); at != std::string::npos; at = haystack.find(text, at + text.size())) ++count;
  return count;
}

}  // namespace tarn::testing
