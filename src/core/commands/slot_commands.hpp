// Handlers of the quick-play slot commands: the lane, the champion or the
// summoner spells of one of the local player's picks. Each reads the whole
// slot list from the League client, edits it and writes it back whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include <boost/asio/awaitable.hpp>

#include "common/json.hpp"
#include "core/commands/command.hpp"
#include "core/commands/error.hpp"
#include "core/view/state.hpp"
#include "lcu/client.hpp"

namespace tarn::core::commands {

// Edits the slot list (a JSON array) at the chosen index, which is in range.
using SlotEdit = std::function<CommandResult(json::Value& slots, std::size_t chosen)>;

// Checks for a quick-play lobby, reads the slots (a 404 counts as none),
// checks that `slot` is one of them, runs the edit and, only when it
// succeeds, writes the whole list back in the order received. Changes the
// League client makes between the read and the write are overwritten.
boost::asio::awaitable<CommandResult> edit_player_slots(const lcu::LcuClient& client, const State& state,
                                                        std::uint8_t slot, SlotEdit edit);

boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state,
                                                   SetSlotPosition cmd);
boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state,
                                                   SetSlotChampion cmd);
boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state,
                                                   SetSlotSpells cmd);

}  // namespace tarn::core::commands
