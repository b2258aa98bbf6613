// Edits of the local player's quick-play slot list as the League client keeps
// it (a JSON array of slot objects). Each edit changes only the keys it names
// and leaves every other key, and every other slot, as the client sent it. An
// edit that fails may have changed the list; the caller then writes nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/json.hpp"
#include "core/commands/error.hpp"
#include "core/view/position.hpp"

namespace tarn::core::commands {

// The summoner spell a jungle pick must carry (Smite).
inline constexpr std::uint64_t kJungleSpell = 11;
// The spell that keeps its place when the jungle spell is added (Flash).
inline constexpr std::uint64_t kKeptSpell = 4;

// The default skin id of a champion: the id times 1000, wrapped to signed
// 32 bits as the League client computes it.
std::int32_t default_skin_id(std::int32_t champion_id);

// Gives a slot spell 11 when neither spell is 11: "spell2" when "spell1" is
// 4, otherwise "spell1". A spell that is not a non-negative integer counts as
// none. `slot` must be an object.
void ensure_jungle_spell(json::Value& slot);

// `slots` is an array and `chosen` one of its indices. The chosen slot must
// be an object or null (null becomes an object); any other value fails with
// an internal error. `position` is a lane: neither fill nor unselected.
//
// Takes the lane for the chosen slot, hands the slot's old lane to any other
// slot that held the new one, then gives every jungle slot the jungle spell.
CommandResult set_slot_position(json::Value& slots, std::size_t chosen, Position position);
// "that champion is already your other pick" when another slot holds the
// champion; otherwise sets the champion with its default skin and clears
// the runes.
CommandResult set_slot_champion(json::Value& slots, std::size_t chosen, std::int32_t champion_id);
CommandResult set_slot_spells(json::Value& slots, std::size_t chosen, std::uint32_t spell1, std::uint32_t spell2);

}  // namespace tarn::core::commands
