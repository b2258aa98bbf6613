/*
 * Logs through loggers obtained by target name, then checks the exact line on standard output, the
 * lines a LogCapture collects, and that a target name leads to one and the same logger.
 */
#include "common/log.hpp"

#include <regex>

#include <gtest/gtest.h>

#include "support/log_capture.hpp"

namespace tarn::log {
namespace {

TEST(Log, WritesTimestampLevelTargetMessageAndFieldsToStandardOutput) {
  ::testing::internal::CaptureStdout();
  get("tarn_test::format")->warn(with_fields("something happened", {{"url", "http://x"}, {"n", "2"}}));
  const std::string out = ::testing::internal::GetCapturedStdout();
  // Colour codes, when present, surround the level only.
  const std::regex line(
      R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z (\x1b\[[0-9;]*m)* WARN(\x1b\[m)? )"
      R"(tarn_test::format: something happened url=http://x n=2\n)");
  // regex_match must cover the whole output, so an extra line or a missing final newline fails the
  // test too.
  EXPECT_TRUE(std::regex_match(out, line)) << out;
}

TEST(Log, CaptureSeesEveryLevelWithItsTarget) {
  // The capture has to exist before the lines are logged.
  testing::LogCapture capture;
  get("tarn_test::capture")->debug("first");
  get("tarn_test::other")->info("second");
  EXPECT_EQ(capture.lines(),
            (std::vector<std::string>{"DEBUG tarn_test::capture: first", "INFO tarn_test::other: second"}));
  // Asking by target leaves out the other targets' lines and returns the bare message without
  // level or target.
  EXPECT_EQ(capture.messages("tarn_test::other"), (std::vector<std::string>{"second"}));
}

TEST(Log, OneLoggerPerTarget) {
  EXPECT_EQ(get("tarn_test::same"), get("tarn_test::same"));
  EXPECT_NE(get("tarn_test::same"), get("tarn_test::different"));
}

}  // namespace
}  // namespace tarn::log
