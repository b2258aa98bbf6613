// The shared checks and their user-facing texts.
#include "core/commands/checks.hpp"

#include <algorithm>

namespace tarn::core {
namespace {

// Lobby checks pass this text on unchanged, since they start from require_lobby and return its
// error.
constexpr std::string_view kNotInLobby = "not in a lobby";
constexpr std::string_view kNotLeader = "only the party leader can do that";
constexpr std::string_view kNotInChampSelect = "not in champ select";

}  // namespace

// Points into the optional held by state, so the pointer dangles once that State is destroyed or
// its lobby is reset.
Checked<Lobby> require_lobby(const State& state) {
  if (!state.lobby) return invalid_state_error(kNotInLobby);
  return &*state.lobby;
}

// Without a lobby the error of require_lobby is returned as it is. In (*lobby)-> the star unwraps
// the Result and the arrow follows the borrowed pointer.
Checked<Lobby> require_party_leader(const State& state) {
  auto lobby = require_lobby(state);
  if (!lobby) return lobby;
  if (!(*lobby)->is_leader) return invalid_state_error(kNotLeader);
  return lobby;
}

// Reads the can_invite flag alone. A member who is not the leader passes when the flag is set.
CommandResult require_can_invite(const State& state) {
  auto lobby = require_lobby(state);
  if (!lobby) return lobby.error();
  if (!(*lobby)->can_invite) return invalid_state_error("you can't invite players to this lobby");
  return {};
}

// Rests on the leader check, so a member who does not lead gets the leader text even for an id
// that is absent.
CommandResult require_member_target(const State& state, std::uint64_t summoner_id) {
  auto lobby = require_party_leader(state);
  if (!lobby) return lobby.error();
  const auto& members = (*lobby)->members;
  const auto target = std::find_if(members.begin(), members.end(),
                                   [&](const Member& member) { return member.summoner_id == summoner_id; });
  // Must come before the two tests below, which dereference target.
  if (target == members.end()) return invalid_state_error("they're not in the lobby");
  if (target->is_local) return invalid_state_error("that's you");
  if (target->is_bot) return invalid_state_error("that's a bot");
  return {};
}

// Only the error can be handed on here: a Checked<Lobby> is a different type from the
// Checked<CustomLobby> returned.
Checked<CustomLobby> require_custom_game(const State& state) {
  auto lobby = require_party_leader(state);
  if (!lobby) return lobby.error();
  if (!(*lobby)->custom) return invalid_state_error("not a custom game");
  return &*(*lobby)->custom;
}

Checked<ChampSelect> require_champ_select(const State& state) {
  if (!state.champ_select) return invalid_state_error(kNotInChampSelect);
  return &*state.champ_select;
}

// Being in champ select is not enough, as current_action may be empty between turns.
Checked<Action> require_current_action(const State& state) {
  auto champ_select = require_champ_select(state);
  if (!champ_select) return champ_select.error();
  if (!(*champ_select)->current_action) return invalid_state_error("nothing to pick or ban right now");
  return &*(*champ_select)->current_action;
}

Checked<Runes> require_runes(const State& state) {
  if (!state.runes) return invalid_state_error("rune pages not loaded");
  return &*state.runes;
}

// An empty list ends the search at once and gives the same error as an unknown id.
Checked<Invitation> require_open_invitation(const State& state, std::string_view invitation_id) {
  const auto& invites = state.invites;
  const auto found = std::find_if(invites.begin(), invites.end(),
                                  [&](const Invitation& invite) { return invite.id == invitation_id; });
  if (found == invites.end()) return invalid_state_error("that invitation is no longer open");
  return &*found;
}

}  // namespace tarn::core
