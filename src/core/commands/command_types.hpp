// The value types that command fields carry beside plain numbers and texts:
// lane positions, champion-select swap kinds and actions, and rune pages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarn::core {

// A lane position; the view shows positions with the same names.
enum class Position : std::uint8_t { Top, Jungle, Middle, Bottom, Utility, Fill, Unselected };

// Which champion-select swap a swap command answers.
enum class SwapKind : std::uint8_t { Trade, PickOrder, Position };

// What a swap command does with that swap.
enum class SwapAction : std::uint8_t { Request, Accept, Decline, Cancel };

// One rune page, as the save_rune_page command carries it and the view lists
// the pages.
struct RunePage {
  std::int64_t id = 0;
  std::string name;
  std::uint32_t primary_style = 0;
  std::uint32_t sub_style = 0;
  std::vector<std::uint32_t> perks;
  bool editable = false;

  friend bool operator==(const RunePage&, const RunePage&) = default;
};

}  // namespace tarn::core
