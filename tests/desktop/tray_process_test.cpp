// The built program's tray and window visibility on a virtual display with a
// private session bus: the menu as a tray host reads it, its items clicked
// over the bus, a window manager's close request, quitting with a device
// connection that never reads, and the window's opening on a first start.
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "common/json.hpp"
#include "desktop/support/champ_select_client.hpp"
#include "desktop/support/tarn_process.hpp"
#include "desktop/support/tray_bus.hpp"

// Only a build with the test hooks has the control socket.
#ifndef TARN_NO_TEST_HOOKS

namespace tarn::testing {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// Room for a loaded machine under the sanitizers; none of these is a speed test.
constexpr auto kShowLimit = 30s;

std::string main_window_id(const VirtualDisplay& display) {
  std::string id = main_window_search(display);
  id.erase(id.find_last_not_of('\n') + 1);
  return id;
}

void send_close_request(const VirtualDisplay& display, const std::string& window_id) {
  display.tool({TARN_SEND_CLOSE_REQUEST, window_id});
}

// When the program logged the first line whose message is `message`, on
// the clock of the log's time stamps ("2026-12-18T04:44:11.428604Z ...").
std::optional<std::chrono::microseconds> log_time_of(const std::string& output, const std::string& message) {
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (!line.ends_with(": " + message)) continue;
    std::tm date{};
    int microseconds = 0;
    if (std::sscanf(line.c_str(), "%d-%d-%dT%d:%d:%d.%dZ", &date.tm_year, &date.tm_mon, &date.tm_mday, &date.tm_hour,
                    &date.tm_min, &date.tm_sec, &microseconds) != 7) {
      return std::nullopt;
    }
    date.tm_year -= 1900;
    date.tm_mon -= 1;
    return std::chrono::seconds(timegm(&date)) + std::chrono::microseconds(microseconds);
  }
  return std::nullopt;
}

int item_named(const std::vector<BusMenuItem>& menu, const std::string& label) {
  for (const auto& item : menu) {
    if (item.label == label) return item.id;
  }
  ADD_FAILURE() << "no item " << label;
  return -1;
}

TEST(TrayProcess, TheMenuOnTheBusShowsTheWindowAndAskForPairing) {
  VirtualDisplay display;
  TarnOptions options = on_display(display);
  options.paired_devices = 1;  // no first-run window: only the tray shows it
  TarnProcess tarn(options);
  ASSERT_TRUE(tarn.wait_serving()) << tarn.process().output() << tarn.process().errors();
  TrayBus bus(tarn.pid(), 30s);

  // The menu as a tray host reads it.
  const auto menu = bus.menu();
  std::vector<std::pair<std::string, bool>> read_back;
  for (const auto& item : menu) read_back.emplace_back(item.label, item.enabled);
  EXPECT_EQ(read_back, (std::vector<std::pair<std::string, bool>>{
                           {"Open Tarn", true}, {"Pair a device", true}, {"Tarn is up to date", false}, {"Quit Tarn", true}}));
  EXPECT_EQ(bus.property("Id"), "tarn");
  EXPECT_EQ(bus.property("Title"), "Tarn");
  // The icon: a 32 x 32 PNG in a folder of its own.
  const std::filesystem::path icon = bus.property("IconName");
  ASSERT_TRUE(std::filesystem::is_regular_file(icon)) << icon;
  EXPECT_EQ(display.tool({"identify", "-format", "%m %wx%h", icon.string()}), "PNG 32x32");
  // The same items through the control socket, with their ids.
  EXPECT_EQ(tarn.control_ok({{"op", "tray_items"}, {"tray", "tarn"}})["items"].dump(),
            R"([{"id":"open","label":"Open Tarn","enabled":true},{"id":"pair","label":"Pair a device","enabled":true},)"
            R"({"id":"update","label":"Tarn is up to date","enabled":false},{"id":"quit","label":"Quit Tarn","enabled":true}])");

  // The disabled update item does nothing when a host clicks it anyway.
  bus.click(item_named(menu, "Tarn is up to date"));
  EXPECT_EQ(tarn.control_ok({{"op", "window_state"}})["visible"], false);
  EXPECT_EQ(tarn.control_ok({{"op", "events"}, {"since", 0}})["next"], 0);

  // "Open Tarn" maps the window; the page gets a mark to find after closing.
  bus.click(item_named(menu, "Open Tarn"));
  ASSERT_TRUE(tarn.wait_mapped(true, kShowLimit));
  const std::string window = main_window_id(display);
  EXPECT_NE(display.tool({"xwininfo", "-id", window}).find("Map State: IsViewable"), std::string::npos);
  tarn.control_ok({{"op", "wait_loaded"}});
  tarn.control_ok({{"op", "eval"}, {"script", "window.kept = 'still here'; return null;"}});

  // A window manager's close request hides the window; it stays alive.
  send_close_request(display, window);
  ASSERT_TRUE(tarn.wait_mapped(false, kShowLimit));
  EXPECT_EQ(main_window_id(display), window);
  EXPECT_FALSE(tarn.process().wait_exit(0ms).has_value());

  // "Pair a device" shows it again, page intact, and asks the page to pair;
  // the loaded page answers by starting a pairing, whose code it is told.
  bus.click(item_named(menu, "Pair a device"));
  const auto events =
      tarn.control_ok({{"op", "wait_events"}, {"since", 0}, {"count", 2}, {"timeout_ms", 30000}})["events"];
  ASSERT_EQ(events.size(), 2u) << events.dump();
  EXPECT_EQ(events[0].dump(), R"({"event":"pair-requested","payload":null})");
  EXPECT_EQ(events[1]["event"], "pairing");
  EXPECT_EQ(events[1]["payload"]["kind"], "waiting");
  EXPECT_EQ(events[1]["payload"]["code"].get<std::string>().size(), 6u);
  ASSERT_TRUE(tarn.wait_mapped(true, kShowLimit));
  EXPECT_EQ(tarn.control_ok({{"op", "eval"}, {"script", "return window.kept;"}})["value"], "still here");

  // Closed again through the framework's own close request: hidden again.
  tarn.control_ok({{"op", "close_window"}});
  EXPECT_EQ(tarn.control_ok({{"op", "window_state"}})["visible"], false);
  EXPECT_EQ(main_window_id(display), window);
}

// A connection to the device server that asks and asks and never reads, so
// the server's answers back up until it is stuck writing one: that keeps the
// graceful stop from finishing.
class StuckDevice {
 public:
  explicit StuckDevice(int port) : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    const int small = 4096;
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      throw std::runtime_error("cannot reach the device server");
    }
    // Pipelined requests until the server has taken none for a moment: far
    // more answers than the network holds for it (the kernel lets that grow
    // to megabytes).
    const timeval moment{0, 500'000};
    setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &moment, sizeof moment);
    const std::string request = "GET / HTTP/1.1\r\nHost: tarn\r\n\r\n";
    std::string burst;
    for (int i = 0; i < 64; ++i) burst += request;
    constexpr std::size_t kMostSent = 64u << 20;
    for (std::size_t sent = 0; sent < kMostSent;) {
      const ssize_t taken = send(fd_, burst.data(), burst.size(), MSG_NOSIGNAL);
      if (taken <= 0) break;
      sent += static_cast<std::size_t>(taken);
    }
    wait_until_unread();
  }
  ~StuckDevice() { close(fd_); }

 private:
  // A server still working through the requests takes more of them; one
  // stuck writing takes none. Waits until nothing was taken for a second
  // (or gives up after a minute: the stop is then only less of a test).
  void wait_until_unread() const {
    using namespace std::chrono_literals;
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    int unsent = queued();
    auto still_since = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - still_since < 1s && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(100ms);
      const int now = queued();
      if (now != unsent) still_since = std::chrono::steady_clock::now();
      unsent = now;
    }
  }
  int queued() const {
    int bytes = 0;
    ioctl(fd_, SIOCOUTQ, &bytes);
    return bytes;
  }

  int fd_;
};

TEST(TrayProcess, QuitWithAStuckDeviceConnectionEndsWithZeroWithinTwoAndAHalfSeconds) {
  VirtualDisplay display;
  TarnOptions options = on_display(display);
  options.paired_devices = 1;
  TarnProcess tarn(options);
  ASSERT_TRUE(tarn.wait_serving()) << tarn.process().output() << tarn.process().errors();
  TrayBus bus(tarn.pid(), 30s);
  const std::filesystem::path icon_folder = std::filesystem::path(bus.property("IconName")).parent_path();
  ASSERT_TRUE(std::filesystem::is_directory(icon_folder));
  StuckDevice stuck(tarn.server_port());

  const int quit = item_named(bus.menu(), "Quit Tarn");
  // The program ends while it handles the click, so the call may get no answer.
  try {
    bus.click(quit);
  } catch (const std::runtime_error&) {
  }
  const auto code = tarn.process().wait_exit(30s);
  ASSERT_TRUE(code.has_value()) << "still running";
  EXPECT_EQ(*code, 0);
  // The stop's own time, by the program's log: what follows (taking down
  // the window and threads, the sanitizers' checks at exit) is no part of
  // it, and on a loaded machine can take seconds more.
  const std::string output = tarn.process().output();
  const auto quitting = log_time_of(output, "quitting");
  const auto stopped = log_time_of(output, "Tarn stopped");
  ASSERT_TRUE(quitting && stopped) << output;
  EXPECT_LE(*stopped - *quitting, 2500ms) << output;
  EXPECT_FALSE(std::filesystem::exists(icon_folder));
}

TEST(TrayProcess, ATrayThatCannotBeBuiltEndsTheStartWith101) {
  VirtualDisplay display;
  TarnOptions options = on_display(display);
  // The icon's folder cannot be made under a temporary folder that is missing.
  options.environment["TMPDIR"] = "/nonexistent/tarn-test";
  TarnProcess tarn(options);
  const auto code = tarn.process().wait_exit(60s);
  ASSERT_TRUE(code.has_value()) << "still running";
  EXPECT_EQ(*code, 101);
  // One line of its own (the session bus writes lines there too).
  const std::string errors = "\n" + tarn.process().errors();
  EXPECT_NE(errors.find("\ncannot make the tray icon's folder: "), std::string::npos) << errors;
  // The server had started; no window was shown.
  EXPECT_EQ(occurrences(tarn.process().output(), "Tarn is serving"), 1u);
  EXPECT_TRUE(display.tool({"xdotool", "search", "--onlyvisible", "--name", "^Tarn$"}).empty());
}

// The first start's window: SPDLOG_LEVEL shows the desktop's decision line.
TarnOptions first_start(const VirtualDisplay& display, int paired_devices) {
  TarnOptions options = on_display(display);
  options.paired_devices = paired_devices;
  options.environment["SPDLOG_LEVEL"] = "info,tarn_desktop=debug";
  return options;
}

TEST(FirstStartWindow, WithNoPairedDeviceTheWindowOpensByItself) {
  VirtualDisplay display;
  TarnProcess tarn(first_start(display, 0));
  ASSERT_TRUE(tarn.wait_serving()) << tarn.process().output() << tarn.process().errors();
  const auto serving = std::chrono::steady_clock::now();
  // No League client: the wait of 5 s runs out, then the window opens.
  ASSERT_TRUE(tarn.wait_mapped(true, 7s)) << tarn.process().output();
  EXPECT_GE(std::chrono::steady_clock::now() - serving, 4s);
  EXPECT_NE(tarn.process().output().find("DEBUG tarn_desktop: opening the window at start phase=None"),
            std::string::npos);
}

TEST(FirstStartWindow, WithAPairedDeviceTheWindowStaysHidden) {
  VirtualDisplay display;
  TarnProcess tarn(first_start(display, 1));
  ASSERT_TRUE(tarn.wait_serving()) << tarn.process().output() << tarn.process().errors();
  // No decision is ever made, so there is no line to wait for: 10 s pass.
  EXPECT_FALSE(tarn.process().wait_for_output("the window at start", 10s));
  EXPECT_FALSE(tarn.wait_mapped(true, 0ms));
  EXPECT_EQ(tarn.control_ok({{"op", "window_state"}})["visible"], false);
}

TEST(FirstStartWindow, InChampionSelectTheBusyLineIsLoggedAndTheWindowStaysHidden) {
  ChampSelectClient client;
  VirtualDisplay display;
  TarnOptions options = first_start(display, 0);
  client.point(options);
  TarnProcess tarn(options);
  ASSERT_TRUE(tarn.wait_serving()) << tarn.process().output() << tarn.process().errors();
  ASSERT_TRUE(tarn.process().wait_for_output(
      "INFO tarn_desktop: not opening the window: the client is busy phase=ChampSelect", 30s))
      << tarn.process().output();
  EXPECT_EQ(occurrences(tarn.process().output(), "the window at start"), 0u);
  EXPECT_EQ(tarn.control_ok({{"op", "window_state"}})["visible"], false);

  // The tray still opens it.
  tarn.control_ok({{"op", "choose_tray_item"}, {"tray", "tarn"}, {"item", "open"}});
  EXPECT_TRUE(tarn.wait_mapped(true, kShowLimit));
}

}  // namespace
}  // namespace tarn::testing

#endif  // TARN_NO_TEST_HOOKS
