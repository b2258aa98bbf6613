/*
 * Checks how two settings are worked out from the raw text of a variable, where a null pointer
 * stands for an unset one. colour_wanted gives a yes or no, and level_filter_from builds a filter
 * that is then asked for the level of two targets.
 */
#include "common/log_settings.hpp"

#include <gtest/gtest.h>

namespace tarn::log {
namespace {

TEST(LogSettings, ColourUnlessNoColorHasAValue) {
  EXPECT_TRUE(colour_wanted(nullptr));
  EXPECT_TRUE(colour_wanted(""));
  EXPECT_FALSE(colour_wanted("1"));
  // Only whether there is a value counts, not what it says, so "0" turns colour off as well.
  EXPECT_FALSE(colour_wanted("0"));
}

TEST(LogSettings, FilterFromTheVariable) {
  using spdlog::level::level_enum;
  struct Case {
    const char* name;
    const char* variable;
    level_enum desktop;  // tarn_desktop
    level_enum discovery;  // tarn_lcu::discovery
  };
  using namespace spdlog::level;
  // In "tarn_lcu=error,tarn_lcu::discovery=debug" both entries match the discovery target and the
  // longer one decides, while tarn_desktop matches neither and stays at info. A single unreadable
  // entry discards the whole text, so "debug,tarn_lcu=loud" gives info, not debug.
  const Case cases[] = {
      {"unset", nullptr, info, info},
      {"empty", "", info, info},
      {"a level", "debug", debug, debug},
      {"upper case", "WARN", warn, warn},
      {"a target below a level", "warn,tarn_lcu=trace", warn, trace},
      {"the longest target wins", "tarn_lcu=error,tarn_lcu::discovery=debug", info, debug},
      {"a word that is no level", "verbose", info, info},
      {"one bad entry spoils the whole", "debug,tarn_lcu=loud", info, info},
      {"a bad target", "debug,tarn lcu=trace", info, info},
      {"an empty entry", "debug,", info, info},
  };
  for (const Case& each : cases) {
    const LevelFilter filter = level_filter_from(each.variable);
    EXPECT_EQ(filter.level_for("tarn_desktop"), each.desktop) << each.name;
    EXPECT_EQ(filter.level_for("tarn_lcu::discovery"), each.discovery) << each.name;
  }
}

}  // namespace
}  // namespace tarn::log
