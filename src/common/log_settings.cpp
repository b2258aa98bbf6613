/*
 * Turns the values of the two environment variables into settings. A filter text is read entry by
 * entry into a fallback level and a map of levels by target; one bad entry rejects the whole text,
 * and the defaults then apply. A lookup walks from the target up through its parents before it
 * settles for the fallback.
 */
#include "common/log_settings.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

namespace tarn::log {
namespace {

std::optional<spdlog::level::level_enum> parse_level(std::string_view name) {
  static constexpr std::pair<std::string_view, spdlog::level::level_enum> kNames[] = {
      {"trace", spdlog::level::trace}, {"debug", spdlog::level::debug}, {"info", spdlog::level::info},
      {"warn", spdlog::level::warn},   {"error", spdlog::level::err},   {"off", spdlog::level::off}};
  for (const auto& [text, level] : kNames) {
    // Only the input is lowered, so the names in the table must stay in lower case. The size check
    // keeps std::equal within both texts.
    if (name.size() == text.size() &&
        std::equal(name.begin(), name.end(), text.begin(),
                   [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; })) {
      return level;
    }
  }
  return std::nullopt;
}

bool valid_target(std::string_view target) {
  if (target.empty()) return false;
  return std::all_of(target.begin(), target.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':' || c == '-';
  });
}

}  // namespace

bool colour_wanted(const char* no_color) { return no_color == nullptr || *no_color == '\0'; }

spdlog::level::level_enum LevelFilter::level_for(std::string_view target) const {
  // The longest configured target that is this one or one of its parents.
  for (std::string_view name = target;;) {
    if (auto found = by_target.find(name); found != by_target.end()) return found->second;
    // "tarn_lcu::discovery::x" is looked up whole, then as "tarn_lcu::discovery", then as
    // "tarn_lcu"; with no "::" left the fallback applies.
    const auto parent = name.rfind("::");
    if (parent == std::string_view::npos) return fallback;
    name = name.substr(0, parent);
  }
}

std::optional<LevelFilter> parse_level_filter(std::string_view text) {
  LevelFilter filter;
  if (text.empty()) return std::nullopt;
  for (;;) {
    const auto comma = text.find(',');
    const std::string_view entry = text.substr(0, comma);
    const auto equals = entry.find('=');
    if (equals == std::string_view::npos) {
      auto level = parse_level(entry);
      if (!level) return std::nullopt;
      filter.fallback = *level;
    } else {
      const std::string_view target = entry.substr(0, equals);
      auto level = parse_level(entry.substr(equals + 1));
      if (!level || !valid_target(target)) return std::nullopt;
      // A later entry for the same target replaces the earlier one, as a later bare level replaces
      // the fallback.
      filter.by_target.insert_or_assign(std::string(target), *level);
    }
    if (comma == std::string_view::npos) return filter;
    // After a trailing comma the text is empty and the next round reads an empty entry, which is
    // no level, so "info," is refused.
    text = text.substr(comma + 1);
  }
}

LevelFilter level_filter_from(const char* variable) {
  if (variable == nullptr) return LevelFilter{};
  return parse_level_filter(variable).value_or(LevelFilter{});
}

}  // namespace tarn::log
