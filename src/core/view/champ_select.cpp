// Reading the League client's swap state texts.
#include "core/view/champ_select.hpp"

namespace tarn::core {
namespace {

struct ClientSwapState {
  std::string_view text;
  SwapState state;
};

// Unknown has no row here because it is the fallback, not a text to match. A state added to
// SwapState stays Unknown on reading until it gets a row.
constexpr std::array<ClientSwapState, 8> kClientSwapStates{{
    {"AVAILABLE", SwapState::Available},
    {"BUSY", SwapState::Busy},
    {"INVALID", SwapState::Invalid},
    {"RECEIVED", SwapState::Received},
    {"SENT", SwapState::Sent},
    {"ACCEPTED", SwapState::Accepted},
    {"DECLINED", SwapState::Declined},
    {"CANCELLED", SwapState::Cancelled},
}};

}  // namespace

SwapState swap_state_from_client(std::string_view text) {
  for (const ClientSwapState& entry : kClientSwapStates) {
    if (entry.text == text) return entry.state;
  }
  // Reached only when no row matched, so a new client text degrades instead of failing.
  return SwapState::Unknown;
}

}  // namespace tarn::core
