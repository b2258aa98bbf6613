// The built program under a virtual display: hidden window, serving, the
// page bridge, its stop on SIGTERM and its failed starts.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <regex>

#include <gtest/gtest.h>

#include "desktop/support/tarn_process.hpp"

// Only a build with the test hooks has the control socket.
#ifndef TARN_NO_TEST_HOOKS

namespace tarn::testing {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// A failed start ends by itself; the limit only keeps a hang from holding the
// run (the program takes about 2 s to fail, several times that on a loaded
// machine under the sanitizers).
constexpr auto kFailedStartLimit = 60s;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (auto end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    if (end > start) lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

bool has_line_starting(const std::string& text, const std::string& prefix) {
  for (const auto& line : lines_of(text)) {
    if (line.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

TEST(RealProcess, StartsWithTheWindowHiddenAndServesDevices) {
  VirtualDisplay display;
  TarnOptions options = on_display(display);
  options.paired_devices = 1;  // not a first start: the window stays hidden
  TarnProcess tarn(options);
  ASSERT_TRUE(tarn.wait_serving()) << tarn.process().output() << tarn.process().errors();

  const auto state = tarn.control_ok({{"op", "window_state"}});
  EXPECT_EQ(state.dump(), R"({"exists":true,"visible":false,"mapped":false,"minimized":false,"title":"Tarn",)"
                          R"("width":460,"height":700})");
  EXPECT_TRUE(std::filesystem::exists(tarn.data_dir() / "devices.json"));

  // One window of that title, known to the display server but not mapped,
  // with its minimum size already set.
  const auto windows = lines_of(wait_for_main_window(display, 30s));
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_NE(display.tool({"xwininfo", "-id", windows[0]}).find("Map State: IsUnMapped"), std::string::npos);
  EXPECT_NE(display.tool({"xprop", "-id", windows[0]}).find("program specified minimum size: 380 by 520"),
            std::string::npos);

  // Logged once, with the address devices use.
  const std::string output = tarn.process().output();
  EXPECT_EQ(occurrences(output, "Tarn is serving"), 1u);
  EXPECT_TRUE(std::regex_search(output, std::regex(R"(INFO tarn_desktop: Tarn is serving url=http://[0-9.]+:\d+\n)")))
      << output;

  // A close request is turned down: the window stays, hidden; the program
  // goes on serving.
  tarn.control_ok({{"op", "close_window"}});
  EXPECT_EQ(tarn.control_ok({{"op", "window_state"}}).dump(), state.dump());
  EXPECT_EQ(lines_of(main_window_search(display)), windows);
  EXPECT_FALSE(tarn.process().wait_exit(0ms).has_value());
}

TEST(RealProcess, ThePageReachesCommandsAndEventsThroughTheBridge) {
  VirtualDisplay display;
  TarnProcess tarn(on_display(display));
  ASSERT_TRUE(tarn.wait_serving()) << tarn.process().output() << tarn.process().errors();

  tarn.control_ok({{"op", "wait_loaded"}});
  auto eval = [&](const std::string& script) { return tarn.control_ok({{"op", "eval"}, {"script", script}})["value"]; };
  // The page's own origin, a secure context, and the bridge from document start.
  EXPECT_EQ(eval("return [location.origin, isSecureContext, typeof window.__TARN__.core.invoke];").dump(),
            R"(["tarn://localhost",true,"function"])");

  // A refused call rejects with its plain text.
  EXPECT_EQ(eval("return window.__TARN__.core.invoke('no_such_command', {a: 1}).then("
                 "() => 'resolved', (e) => [typeof e, e]);")
                .dump(),
            R"(["string","Command no_such_command not found"])");

  // Events reach the page's listeners with their payload, keys in order.
  EXPECT_EQ(eval("window.received = [];"
                 "await window.__TARN__.event.listen('pairing', (e) => window.received.push([e.event, e.payload]));"
                 "return 'listening';"),
            "listening");
  tarn.control_ok({{"op", "emit"}, {"event", "pairing"}, {"payload", Json::parse(R"({"kind":"idle"})")}});
  tarn.control_ok({{"op", "emit"}, {"event", "other"}, {"payload", nullptr}});
  tarn.control_ok({{"op", "emit"}, {"event", "pairing"}, {"payload", "line\u2028\"quoted\" </script>"}});
  EXPECT_EQ(eval("return window.received;"),
            nlohmann::ordered_json::parse(R"([["pairing",{"kind":"idle"}],["pairing","line\u2028\"quoted\" </script>"]])"));

  // The test build saw the same events leave.
  const auto events = tarn.control_ok({{"op", "events"}, {"since", 0}});
  EXPECT_EQ(events["next"], 3);
  EXPECT_EQ(events["events"][1]["event"], "other");
}

TEST(RealProcess, SigtermStopsTheServerAndEndsWithZero) {
  VirtualDisplay display;
  TarnProcess tarn(on_display(display));
  ASSERT_TRUE(tarn.wait_serving()) << tarn.process().output() << tarn.process().errors();
  const int pid = tarn.control_ok({{"op", "pid"}})["pid"].get<int>();

  ASSERT_EQ(kill(pid, SIGTERM), 0);
  // The server takes at most 2 s to stop; the rest is room for a loaded machine.
  const auto code = tarn.process().wait_exit(10s);
  ASSERT_TRUE(code.has_value()) << "still running after 10 s";
  EXPECT_EQ(*code, 0);
  EXPECT_NE(tarn.process().output().find("Tarn stopped"), std::string::npos);
}

// Listens on `port` of every interface unless something already holds it.
class HeldPort {
 public:
  explicit HeldPort(int port) : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) listen(fd_, 1);
  }
  ~HeldPort() { close(fd_); }

 private:
  int fd_;
};

struct FailedStart {
  const char* name;
  std::function<void(const std::filesystem::path& data_dir)> prepare;
  std::map<std::string, std::string> environment;
  std::optional<int> port;
  const char* error_prefix;
};

TEST(RealProcess, FailedStartsEndWith101AndShowNothing) {
  const FailedStart cases[] = {
      {"corrupt device store",
       [](const std::filesystem::path& dir) {
         std::filesystem::create_directories(dir);
         std::ofstream(dir / "devices.json") << "{not json";
       },
       {}, 0, "starting Tarn: opening the device store: "},
      {"data directory under a file",
       [](const std::filesystem::path& dir) {
         std::filesystem::create_directories(dir);
         std::ofstream(dir / "file") << "x";
       },
       {{"TARN_DATA_DIR", "@/file/data"}}, 0, "starting Tarn: opening the device store: "},
      // The device server gives the last port's bind error.
      {"every port held", [](const std::filesystem::path&) {}, {}, std::nullopt, "starting Tarn: Address already in use"},
  };
  std::vector<std::unique_ptr<HeldPort>> held;
  for (int port = 53340; port <= 53349; ++port) held.push_back(std::make_unique<HeldPort>(port));

  VirtualDisplay display;
  for (const FailedStart& each : cases) {
    SCOPED_TRACE(each.name);
    TempDirectory scratch("tarn-failed-start-");
    each.prepare(scratch.path());
    TarnOptions options = on_display(display);
    options.port = each.port;
    options.environment["TARN_DATA_DIR"] = scratch.path().string();
    for (auto [name, value] : each.environment) {
      if (value.front() == '@') value = scratch.path().string() + value.substr(1);
      options.environment[name] = value;
    }
    const std::string before = std::filesystem::exists(scratch.path() / "devices.json")
                                   ? (std::stringstream() << std::ifstream(scratch.path() / "devices.json").rdbuf()).str()
                                   : "";
    TarnProcess tarn(options);
    const auto code = tarn.process().wait_exit(kFailedStartLimit);
    ASSERT_TRUE(code.has_value()) << "still running";
    EXPECT_EQ(*code, 101);
    EXPECT_TRUE(has_line_starting(tarn.process().errors(), each.error_prefix)) << tarn.process().errors();
    EXPECT_EQ(tarn.process().output().find("Tarn is serving"), std::string::npos);
    EXPECT_TRUE(lines_of(display.tool({"xdotool", "search", "--onlyvisible", "--name", "^Tarn$"})).empty());
    if (!before.empty()) {
      EXPECT_EQ((std::stringstream() << std::ifstream(scratch.path() / "devices.json").rdbuf()).str(), before);
    }
  }
}

TEST(RealProcess, WithoutADisplayItEndsWith101) {
  TarnOptions options;
  options.session_bus = false;
  TarnProcess tarn(options);
  const auto code = tarn.process().wait_exit(kFailedStartLimit);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 101);
  EXPECT_TRUE(has_line_starting(tarn.process().errors(), "running Tarn: ")) << tarn.process().errors();
}

}  // namespace
}  // namespace tarn::testing

#endif  // TARN_NO_TEST_HOOKS
