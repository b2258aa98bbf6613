// The log-line budget: so many lines per period, and the count of the
// dropped ones on the next line written.
#include "common/log_rate.hpp"

#include <gtest/gtest.h>

#include "support/log_capture.hpp"

namespace tarn::log {
namespace {

using namespace std::chrono_literals;
using Clock = LogRate::Clock;

TEST(LogRate, LetsThroughSoManyLinesPerPeriodAndCountsTheRest) {
  LogRate rate(2, 10s);
  const Clock::time_point start{};
  struct Step {
    Clock::duration at;
    std::optional<std::size_t> admitted;  // with the count dropped before it
  };
  const Step steps[] = {
      {0s, 0},           {1s, 0},           {2s, std::nullopt}, {9s, std::nullopt},
      {10s, 2},          {11s, 0},          {12s, std::nullopt},  // a new period from 10 s
      {19s, std::nullopt}, {20s, 2},         {60s, 0},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(rate.admit(start + step.at), step.admitted) << (step.at / 1s) << " s";
  }
}

TEST(LogRate, WrittenLinesSayHowManyWereDropped) {
  ::tarn::testing::LogCapture capture;
  const Logger logger = get("tarn_test::rate");
  LogRate rate(1, 1h);
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < 4; ++i) write_limited(logger, spdlog::level::info, rate, "refused", start);
  write_limited(logger, spdlog::level::info, rate, "refused", start + 2h);
  EXPECT_EQ(capture.lines(), (std::vector<std::string>{"INFO tarn_test::rate: refused",
                                                       "INFO tarn_test::rate: refused dropped=3"}));
}

}  // namespace
}  // namespace tarn::log
