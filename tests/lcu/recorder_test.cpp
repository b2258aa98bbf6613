/*
 * Runs a Recorder against a real file and reads that file back to check the exact JSON text, the
 * order of times under concurrent writers, and what happens when writing or creating fails. The
 * fixture derives a path per test and removes the file afterwards; each test creates its own
 * recorder. Files are read while the recorder is still alive, so the tests rely on an entry having
 * reached the file once its call returns.
 */
#include "lcu/recorder.hpp"

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "support/log_capture.hpp"

namespace tarn::lcu {
namespace {

class RecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep test processes running side by side from sharing a
    // file.
    path_ = std::filesystem::temp_directory_path() /
            ("tarn-recorder-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".jsonl");
  }
  void TearDown() override { std::filesystem::remove(path_); }

  std::vector<std::string> lines() const {
    std::ifstream file(path_, std::ios::binary);
    std::vector<std::string> result;
    for (std::string line; std::getline(file, line);) result.push_back(line);
    return result;
  }

  // Replaces the time of each line with T so lines can be compared exactly.
  std::vector<std::string> lines_without_time() const {
    std::vector<std::string> result;
    // For example "t":1712 becomes "t":T. The result is no longer JSON and can only be compared as
    // text.
    for (const std::string& line : lines()) result.push_back(std::regex_replace(line, std::regex(R"("t":\d+)"), R"("t":T)"));
    return result;
  }

  std::filesystem::path path_;
};

TEST_F(RecorderTest, WritesEachEntryAsOneCompactLineInFixedMemberOrder) {
  auto recorder = Recorder::create(path_);
  ASSERT_TRUE(recorder);
  // The members are given as b, a but expected as a, b, and the escaped quote must survive the
  // round trip.
  auto body = *json::parse(R"({"b":1,"a":"x\"y"})");
  auto sent = *json::parse(R"({"z":[1,2]})");
  (*recorder)->connected();
  (*recorder)->get("/lol-lobby/v2/lobby", 404, body);
  (*recorder)->request("POST", "/lol-lobby/v2/lobby", &sent, 200);
  (*recorder)->request("DELETE", "/lol-lobby/v2/lobby", nullptr, 204);
  (*recorder)->event("/lol-gameflow/v1/gameflow-phase", EventType::Delete, json::Value(nullptr));
  (*recorder)->disconnected();

  EXPECT_EQ(lines_without_time(), (std::vector<std::string>{
      R"({"type":"connected","t":T})",
      R"({"type":"get","t":T,"uri":"/lol-lobby/v2/lobby","status":404,"body":{"a":"x\"y","b":1}})",
      R"({"type":"request","t":T,"method":"POST","uri":"/lol-lobby/v2/lobby","body":{"z":[1,2]},"status":200})",
      R"({"type":"request","t":T,"method":"DELETE","uri":"/lol-lobby/v2/lobby","body":null,"status":204})",
      R"({"type":"event","t":T,"uri":"/lol-gameflow/v1/gameflow-phase","kind":"Delete","data":null})",
      R"({"type":"disconnected","t":T})",
  }));
}

TEST_F(RecorderTest, TimesAreMillisecondsThatNeverDecreaseAcrossThreads) {
  auto recorder = Recorder::create(path_);
  ASSERT_TRUE(recorder);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] {
      for (int n = 0; n < 50; ++n) (*recorder)->event("/p" + std::to_string(i), EventType::Update, json::Value(n));
    });
  }
  for (auto& thread : threads) thread.join();

  const auto all = lines();
  // 4 threads times 50 events.
  ASSERT_EQ(all.size(), 200u);
  std::uint64_t previous = 0;
  for (const std::string& line : all) {
    auto entry = json::parse(line);
    ASSERT_TRUE(entry) << "whole lines only: " << line;
    const auto t = (*entry)["t"].get<std::uint64_t>();
    // This follows file order, so times must be taken in the order the lines are written. Equal
    // times are fine within one millisecond.
    EXPECT_GE(t, previous);
    previous = t;
  }
}

TEST_F(RecorderTest, AFailingFileIsLoggedPerEntryAndOtherwiseIgnored) {
  // On Linux this device opens normally but fails each write for lack of space, so creation
  // succeeds and only the entries fail.
  auto recorder = Recorder::create("/dev/full");
  ASSERT_TRUE(recorder);
  testing::LogCapture capture;
  (*recorder)->connected();
  (*recorder)->get("/p", 200, json::Value(nullptr));
  EXPECT_EQ(capture.messages("tarn_lcu::record"),
            (std::vector<std::string>{"recording: No space left on device", "recording: No space left on device"}));
}

TEST_F(RecorderTest, CreatingInAMissingDirectoryFails) {
  EXPECT_FALSE(Recorder::create(path_ / "missing" / "file.jsonl"));
}

}  // namespace
}  // namespace tarn::lcu
