// What the environment says about the log output: colour (NO_COLOR) and the
// level filter (SPDLOG_LEVEL), read from the variables' values so the rules
// can be checked without touching the environment.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <spdlog/common.h>

namespace tarn::log {

// Colour unless NO_COLOR is set to a non-empty value (`no_color` null: unset).
bool colour_wanted(const char* no_color);

struct LevelFilter {
  spdlog::level::level_enum fallback = spdlog::level::info;
  // A target also covers the targets below it ("tarn_lcu" covers "tarn_lcu::client").
  std::map<std::string, spdlog::level::level_enum, std::less<>> by_target;

  spdlog::level::level_enum level_for(std::string_view target) const;
};

// "level", "target=level" or both, comma-separated; none when any entry does
// not read.
std::optional<LevelFilter> parse_level_filter(std::string_view text);

// The filter of SPDLOG_LEVEL's value (`variable` null: unset): "info" when it
// is unset or does not read.
LevelFilter level_filter_from(const char* variable);

}  // namespace tarn::log
