// A lane position, shared by the view and the commands with the same texts,
// and how the League client's position texts read as one.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "common/json_record_write.hpp"

namespace tarn::core {

// The ordinals are part of the type.
enum class Position : std::uint8_t {
  Top = 0,
  Jungle = 1,
  Middle = 2,
  Bottom = 3,
  Utility = 4,
  Fill = 5,
  Unselected = 6,
};

// Reads a League client position text after ASCII upper-casing ("MID" and
// "middle" alike, "SUPPORT" as utility); any other text, the empty text
// included, is Unselected.
Position position_from_client(std::string_view text);

}  // namespace tarn::core

namespace tarn::json {

template <>
struct EnumNames<core::Position> {
  static constexpr std::array<std::string_view, 7> names{"top",     "jungle", "middle",    "bottom",
                                                         "utility", "fill",   "unselected"};
};

}  // namespace tarn::json
