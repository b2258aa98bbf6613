// The value types that command fields carry beside plain numbers and texts:
// lane positions, champion-select swap kinds and actions, and rune pages.
#pragma once

#include <cstdint>

// Position and RunePage are the view's own types: commands carry them with
// the same texts.
#include "core/view/position.hpp"
#include "core/view/rune_page.hpp"

namespace tarn::core {

// Which champion-select swap a swap command answers.
enum class SwapKind : std::uint8_t { Trade, PickOrder, Position };

// What a swap command does with that swap.
enum class SwapAction : std::uint8_t { Request, Accept, Decline, Cancel };

}  // namespace tarn::core
