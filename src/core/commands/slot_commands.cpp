// Quick-play slot commands: read, edit, write back. The slots are always
// read afresh; the State's copy of them may be behind.
#include "core/commands/slot_commands.hpp"

#include <string>
#include <utility>

#include "common/json_read.hpp"
#include "core/commands/checks.hpp"
#include "core/commands/requests.hpp"
#include "core/commands/slot_edits.hpp"

namespace tarn::core::commands {
namespace {

constexpr const char* kPlayerSlots = "/lol-lobby/v1/lobby/members/localMember/player-slots";

// The slot list as the League client answered it: none answered (404) is
// an empty list; anything but an array fails as an unreadable answer.
Result<json::Value, CommandError> slot_list(std::optional<json::Value> answer) {
  using SlotList = Result<json::Value, CommandError>;
  if (!answer) return SlotList(boost::system::in_place_value, json::Value::array());
  if (!answer->is_array()) {
    return from_lcu_error(lcu::LcuError::json(json::invalid_type(*answer, "a sequence").description));
  }
  // Tagged: where JSON values convert implicitly, a CommandError could be
  // made from one too.
  return SlotList(boost::system::in_place_value, std::move(*answer));
}

}  // namespace

boost::asio::awaitable<CommandResult> edit_player_slots(const lcu::LcuClient& client, const State& state,
                                                        std::uint8_t slot, SlotEdit edit) {
  const auto lobby = require_lobby(state);
  if (!lobby) co_return lobby.error();
  if (!(*lobby)->quick_play) co_return invalid_state_error("this queue doesn't use champion picks");

  auto answer = co_await client.get(kPlayerSlots);
  if (!answer) co_return from_lcu_error(std::move(answer.error()));
  auto slots = slot_list(std::move(*answer));
  if (!slots) co_return slots.error();
  if (slot >= slots->size()) co_return invalid_state_error("no such pick");

  if (auto edited = edit(*slots, slot); !edited) co_return edited.error();
  co_return co_await lcu_put(client, kPlayerSlots, std::move(*slots));
}

boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state,
                                                   SetSlotPosition cmd) {
  if (cmd.position == Position::Fill || cmd.position == Position::Unselected) {
    co_return invalid_state_error("choose a lane");
  }
  SlotEdit edit = [position = cmd.position](json::Value& slots, std::size_t chosen) {
    return set_slot_position(slots, chosen, position);
  };
  co_return co_await edit_player_slots(client, state, cmd.slot, std::move(edit));
}

boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state,
                                                   SetSlotChampion cmd) {
  SlotEdit edit = [champion_id = cmd.champion_id](json::Value& slots, std::size_t chosen) {
    return set_slot_champion(slots, chosen, champion_id);
  };
  co_return co_await edit_player_slots(client, state, cmd.slot, std::move(edit));
}

boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state,
                                                   SetSlotSpells cmd) {
  if (cmd.spell1 == cmd.spell2) co_return invalid_state_error("choose two different spells");
  SlotEdit edit = [spell1 = cmd.spell1, spell2 = cmd.spell2](json::Value& slots, std::size_t chosen) {
    return set_slot_spells(slots, chosen, spell1, spell2);
  };
  co_return co_await edit_player_slots(client, state, cmd.slot, std::move(edit));
}

}  // namespace tarn::core::commands
