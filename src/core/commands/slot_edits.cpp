// Editing the quick-play slot list in place. Slots come from the League
// client unchecked, so every read looks before it takes and every write
// first makes sure the slot can hold a key.
#include "core/commands/slot_edits.hpp"

#include <optional>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "core/commands/lobby_commands.hpp"

namespace tarn::core::commands {
namespace {

constexpr std::string_view kPosition = "positionPreference";
constexpr std::string_view kChampion = "championId";

// The slot's value under `key`; none when the slot is no object or lacks it.
const json::Value* slot_value(const json::Value& slot, std::string_view key) {
  if (!slot.is_object()) return nullptr;
  const auto found = slot.find(key);
  return found == slot.end() ? nullptr : &*found;
}

bool holds_string(const json::Value& slot, std::string_view key, std::string_view text) {
  const json::Value* value = slot_value(slot, key);
  return value && value->is_string() && value->get_ref<const std::string&>() == text;
}

bool holds_integer(const json::Value& slot, std::string_view key, std::int64_t number) {
  const json::Value* value = slot_value(slot, key);
  if (!value) return false;
  if (value->is_number_unsigned()) return std::cmp_equal(value->get<std::uint64_t>(), number);
  if (value->is_number_integer()) return value->get<std::int64_t>() == number;
  return false;
}

std::optional<std::uint64_t> spell(const json::Value& slot, std::string_view key) {
  const json::Value* value = slot_value(slot, key);
  if (!value) return std::nullopt;
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  if (value->is_number_integer() && value->get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value->get<std::int64_t>());
  }
  return std::nullopt;
}

// The chosen slot, ready to take keys: a null slot becomes an empty object,
// and a slot of any other shape is refused.
Result<json::Value*, CommandError> writable_slot(json::Value& slots, std::size_t chosen) {
  json::Value& slot = slots[chosen];
  if (slot.is_null()) slot = json::Value::object();
  if (!slot.is_object()) {
    return new_command_error(ErrorKind::Internal,
                             fmt::format("the League client's pick {} is not an object", chosen));
  }
  return &slot;
}

}  // namespace

std::int32_t default_skin_id(std::int32_t champion_id) {
  // Unsigned arithmetic wraps without undefined behaviour; the conversion
  // back to signed is modular.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(champion_id) * 1000u);
}

void ensure_jungle_spell(json::Value& slot) {
  const auto first = spell(slot, "spell1");
  const auto second = spell(slot, "spell2");
  if (first == kJungleSpell || second == kJungleSpell) return;
  slot[first == kKeptSpell ? "spell2" : "spell1"] = kJungleSpell;
}

CommandResult set_slot_position(json::Value& slots, std::size_t chosen, Position position) {
  auto slot = writable_slot(slots, chosen);
  if (!slot) return slot.error();
  const std::string_view lane = position_to_client(position);
  const json::Value* old_lane = slot_value(**slot, kPosition);
  const json::Value old_value = old_lane ? *old_lane : json::Value();

  // A lane taken by another pick is swapped with the chosen slot's old one.
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (i != chosen && holds_string(slots[i], kPosition, lane)) slots[i][kPosition] = old_value;
  }
  (**slot)[kPosition] = lane;
  for (json::Value& each : slots) {
    if (holds_string(each, kPosition, "JUNGLE")) ensure_jungle_spell(each);
  }
  return {};
}

CommandResult set_slot_champion(json::Value& slots, std::size_t chosen, std::int32_t champion_id) {
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (i != chosen && holds_integer(slots[i], kChampion, champion_id)) {
      return invalid_state_error("that champion is already your other pick");
    }
  }
  auto slot = writable_slot(slots, chosen);
  if (!slot) return slot.error();
  (**slot)[kChampion] = champion_id;
  (**slot)["skinId"] = default_skin_id(champion_id);
  (**slot)["perks"] = "";
  return {};
}

CommandResult set_slot_spells(json::Value& slots, std::size_t chosen, std::uint32_t spell1, std::uint32_t spell2) {
  auto slot = writable_slot(slots, chosen);
  if (!slot) return slot.error();
  (**slot)["spell1"] = spell1;
  (**slot)["spell2"] = spell2;
  return {};
}

}  // namespace tarn::core::commands
