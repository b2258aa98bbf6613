// An independent device: a Python script on Debian's SPAKE2 and Noise
// libraries with a WebSocket client of its own pairs with the real server,
// opens a session with the key it paired and runs one command, so that the
// desktop's side of both protocols is read by code that shares nothing with it.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "server/end_to_end_fixture.hpp"

namespace tarn::testing {
namespace {

struct ScriptRun {
  std::vector<json::Value> lines;  // the JSON lines it printed
  std::string output;              // everything, for failure messages
  int status = -1;
};

ScriptRun run_python_device(std::uint16_t port, const std::string& code, const std::string& name) {
  ScriptRun run;
  const std::string python = TARN_SYSTEM_PYTHON;
  if (::access(python.c_str(), X_OK) != 0) {
    run.output = "the system Python (" + python + ") is missing; scripts/setup installs python3";
    return run;
  }
  const std::string command =
      fmt::format("{} {}/python_device.py {} {} {} 2>&1", python, TARN_SERVER_TEST_DIR, port, code, name);
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    run.output = "cannot start " + python;
    return run;
  }
  char buffer[4096];
  std::string line;
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    line += buffer;
    if (line.back() != '\n') continue;  // a line longer than the buffer
    run.output += line;
    if (auto value = json::parse(line)) run.lines.push_back(std::move(*value));
    line.clear();
  }
  run.output += line;
  run.status = ::pclose(pipe);
  return run;
}

TEST_F(EngineEndToEnd, AnIndependentPythonDevicePairsAndRunsACommand) {
  const std::string code = rig().open_code();
  engine().lcu().clear_requests();
  const ScriptRun run = run_python_device(rig().port(), code, "Scripted");
  ASSERT_EQ(run.status, 0) << "python3-spake2 and python3-dissononce come from scripts/setup\n" << run.output;
  ASSERT_EQ(run.lines.size(), 2u) << run.output;

  const json::Value& paired = run.lines[0];
  EXPECT_EQ(paired["step"], "paired");
  EXPECT_EQ(paired["desktop_hello"], expected_desktop_hello());
  const auto devices = rig().server().list_devices();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].name, "Scripted");
  EXPECT_EQ(paired["ack"], (json::Value{{"device_id", devices[0].id}}));
  EXPECT_EQ(paired["close"], (json::Value::array({1000, "paired"})));

  const json::Value& session = run.lines[1];
  EXPECT_EQ(session["step"], "session");
  EXPECT_EQ(session["hello"],
            (json::Value{{"type", "hello"}, {"protocol", 1}, {"desktop_name", "Test Desktop"}, {"assets_version", nullptr}}));
  json::Value names = json::Value::array();
  for (const std::string& name : kSliceNames) names.push_back(name);
  EXPECT_EQ(session["slices"], names);
  EXPECT_EQ(json::dump(session["result"]), R"({"id":1,"result":{"Ok":null},"type":"result"})");
  EXPECT_TRUE(requested(engine().lcu(), "DELETE /lol-lobby/v2/lobby"));
}

}  // namespace
}  // namespace tarn::testing
