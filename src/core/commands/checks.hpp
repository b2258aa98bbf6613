// The checks commands make against the State of their dispatch before they
// send anything. Each runs its tests in a fixed order; the first that fails
// decides, always with kind InvalidState. On success a check hands back the
// part of the State it found, borrowed from the State passed in.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/result.hpp"
#include "core/commands/error.hpp"
#include "core/view/state.hpp"

namespace tarn::core {

// A borrowed part of the State, never null on success.
template <class Part>
using Checked = Result<const Part*, CommandError>;

// "not in a lobby"
Checked<Lobby> require_lobby(const State& state);
// … then "only the party leader can do that"
Checked<Lobby> require_party_leader(const State& state);
// "not in a lobby", then "you can't invite players to this lobby"
CommandResult require_can_invite(const State& state);
// "not in a lobby", "only the party leader can do that", "they're not in the
// lobby", then for the first member with that id "that's you" and "that's a bot"
CommandResult require_member_target(const State& state, std::uint64_t summoner_id);
// "not in a lobby", "only the party leader can do that", then "not a custom game"
Checked<CustomLobby> require_custom_game(const State& state);
// "not in champ select"
Checked<ChampSelect> require_champ_select(const State& state);
// "not in champ select", then "nothing to pick or ban right now"
Checked<Action> require_current_action(const State& state);
// "rune pages not loaded"
Checked<Runes> require_runes(const State& state);
// The first received invitation with exactly this id (bytes compared), else
// "that invitation is no longer open"
Checked<Invitation> require_open_invitation(const State& state, std::string_view invitation_id);

}  // namespace tarn::core
