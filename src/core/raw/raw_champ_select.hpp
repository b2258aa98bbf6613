// The League client's champion-select session ("/lol-champ-select/v1/session")
// and the skins offered to the local player
// ("/lol-champ-select/v1/skin-carousel-skins"), as the store holds them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/json_read.hpp"

namespace tarn::core {

// A player of either side: my_team and their_team of RawChampSelect both hold this type. Numbers
// start at 0 and texts empty, so a default-built record equals one whose fields were really sent
// as 0 and "", and the two cannot be told apart.
struct RawPlayer {
  std::int64_t cell_id = 0;
  std::uint64_t summoner_id = 0;
  std::string game_name;
  std::string tag_line;
  std::int32_t champion_id = 0;
  std::int32_t champion_pick_intent = 0;
  std::string assigned_position;
  std::uint64_t spell1_id = 0;
  std::uint64_t spell2_id = 0;
  std::int32_t selected_skin_id = 0;

  // Compares member by member, so a member added later joins the comparison without an edit here.
  // One difference, say champion_id 1 against 2, makes the players unequal.
  friend bool operator==(const RawPlayer&, const RawPlayer&) = default;
};

// The element of the inner lists of RawChampSelect::actions. completed and is_in_progress are
// separate flags, and nothing here stops both or neither from being set.
struct RawAction {
  std::int64_t id = 0;
  // Same type as RawPlayer::cell_id, so the two compare without a conversion.
  std::int64_t actor_cell_id = 0;
  std::int32_t champion_id = 0;
  bool completed = false;
  bool is_in_progress = false;
  bool is_ally_action = false;
  std::string type;

  friend bool operator==(const RawAction&, const RawAction&) = default;
};

struct RawBans {
  std::vector<std::int32_t> my_team_bans;
  std::vector<std::int32_t> their_team_bans;
  // Stored on its own, not computed from the two lists, so nothing here ties it to their sizes.
  std::uint32_t num_bans = 0;

  friend bool operator==(const RawBans&, const RawBans&) = default;
};

struct RawTimer {
  // Plain text, not the gameflow's core::Phase: no table limits it to known names.
  std::string phase;
  // Compared exactly as a double, so 1000.0 against 999.5 makes two timers unequal, and with them
  // the whole sessions that hold them.
  double adjusted_time_left_in_phase = 0.0;

  friend bool operator==(const RawTimer&, const RawTimer&) = default;
};

// A trade, pick-order swap or position swap offer.
struct RawSwap {
  std::int64_t id = 0;
  std::int64_t cell_id = 0;
  std::string state;

  friend bool operator==(const RawSwap&, const RawSwap&) = default;
};

struct RawBenchChampion {
  std::int32_t champion_id = 0;

  friend bool operator==(const RawBenchChampion&, const RawBenchChampion&) = default;
};

// Equality reaches down through each nested list in order, so the same players listed in another
// order make a different session.
struct RawChampSelect {
  std::int32_t queue_id = 0;
  bool is_custom_game = false;
  std::int64_t local_player_cell_id = 0;
  std::vector<RawPlayer> my_team;
  std::vector<RawPlayer> their_team;
  // One inner list per action group, both levels in the client's order.
  std::vector<std::vector<RawAction>> actions;
  RawBans bans;
  RawTimer timer;
  std::vector<RawSwap> trades;
  std::vector<RawSwap> pick_order_swaps;
  std::vector<RawSwap> position_swaps;
  bool bench_enabled = false;
  std::vector<RawBenchChampion> bench_champions;
  bool allow_rerolling = false;
  // Unsigned, so a caller that subtracts 1 from 0 gets 4294967295, not a negative number.
  std::uint32_t rerolls_remaining = 0;
  bool allow_skin_selection = false;

  friend bool operator==(const RawChampSelect&, const RawChampSelect&) = default;
};

struct RawOwnership {
  bool owned = false;

  friend bool operator==(const RawOwnership&, const RawOwnership&) = default;
};

// A skin of the carousel. Unrelated to the asset catalog's skin record.
struct RawSkin {
  std::int32_t id = 0;
  std::string name;
  bool unlocked = false;
  // Three cases: no value, a value with owned false, and a value with owned true. The first two
  // are unequal, so test for a value before reading owned.
  std::optional<RawOwnership> ownership;
  bool disabled = false;
  // std::vector accepts RawSkin while the type is still incomplete; a direct RawSkin member or an
  // optional one would not compile. Equality recurses through the children.
  std::vector<RawSkin> child_skins;  // as deep as the client nests them
  std::vector<std::string> colors;

  friend bool operator==(const RawSkin&, const RawSkin&) = default;
};

}  // namespace tarn::core

namespace tarn::json {

// Each entry pairs a JSON key with the member it belongs to. A member without an entry still
// counts in equality but has no key. The key is plain text, so a misspelt one compiles, whereas a
// wrong member name does not.
template <>
struct Record<core::RawPlayer> {
  using R = core::RawPlayer;
  // Written by hand, so renaming the struct leaves this text as it was.
  static constexpr std::string_view name = "RawPlayer";
  static constexpr auto fields = std::tuple{
      Field{"cellId", &R::cell_id},
      Field{"summonerId", &R::summoner_id},
      Field{"gameName", &R::game_name},
      Field{"tagLine", &R::tag_line},
      Field{"championId", &R::champion_id},
      Field{"championPickIntent", &R::champion_pick_intent},
      Field{"assignedPosition", &R::assigned_position},
      Field{"spell1Id", &R::spell1_id},
      Field{"spell2Id", &R::spell2_id},
      Field{"selectedSkinId", &R::selected_skin_id},
  };
};

template <>
struct Record<core::RawAction> {
  using R = core::RawAction;
  static constexpr std::string_view name = "RawAction";
  static constexpr auto fields = std::tuple{
      Field{"id", &R::id},
      Field{"actorCellId", &R::actor_cell_id},
      Field{"championId", &R::champion_id},
      Field{"completed", &R::completed},
      Field{"isInProgress", &R::is_in_progress},
      Field{"isAllyAction", &R::is_ally_action},
      Field{"type", &R::type},
  };
};

template <>
struct Record<core::RawBans> {
  using R = core::RawBans;
  static constexpr std::string_view name = "RawBans";
  static constexpr auto fields = std::tuple{
      Field{"myTeamBans", &R::my_team_bans},
      Field{"theirTeamBans", &R::their_team_bans},
      Field{"numBans", &R::num_bans},
  };
};

template <>
struct Record<core::RawTimer> {
  using R = core::RawTimer;
  static constexpr std::string_view name = "RawTimer";
  static constexpr auto fields = std::tuple{
      Field{"phase", &R::phase},
      Field{"adjustedTimeLeftInPhase", &R::adjusted_time_left_in_phase},
  };
};

template <>
struct Record<core::RawSwap> {
  using R = core::RawSwap;
  static constexpr std::string_view name = "RawSwap";
  static constexpr auto fields = std::tuple{
      Field{"id", &R::id},
      Field{"cellId", &R::cell_id},
      Field{"state", &R::state},
  };
};

template <>
struct Record<core::RawBenchChampion> {
  using R = core::RawBenchChampion;
  static constexpr std::string_view name = "RawBenchChampion";
  static constexpr auto fields = std::tuple{Field{"championId", &R::champion_id}};
};

// Only the top-level keys stand here. The nested types have their own Record above: myTeam leads
// to the keys of RawPlayer, and actions leads through two levels of list to those of RawAction.
template <>
struct Record<core::RawChampSelect> {
  using R = core::RawChampSelect;
  static constexpr std::string_view name = "RawChampSelect";
  static constexpr auto fields = std::tuple{
      Field{"queueId", &R::queue_id},
      Field{"isCustomGame", &R::is_custom_game},
      Field{"localPlayerCellId", &R::local_player_cell_id},
      Field{"myTeam", &R::my_team},
      Field{"theirTeam", &R::their_team},
      Field{"actions", &R::actions},
      Field{"bans", &R::bans},
      Field{"timer", &R::timer},
      Field{"trades", &R::trades},
      Field{"pickOrderSwaps", &R::pick_order_swaps},
      Field{"positionSwaps", &R::position_swaps},
      Field{"benchEnabled", &R::bench_enabled},
      Field{"benchChampions", &R::bench_champions},
      Field{"allowRerolling", &R::allow_rerolling},
      Field{"rerollsRemaining", &R::rerolls_remaining},
      Field{"allowSkinSelection", &R::allow_skin_selection},
  };
};

template <>
struct Record<core::RawOwnership> {
  using R = core::RawOwnership;
  static constexpr std::string_view name = "RawOwnership";
  static constexpr auto fields = std::tuple{Field{"owned", &R::owned}};
};

// childSkins points back to RawSkin, so this one list of keys describes each level of nesting.
template <>
struct Record<core::RawSkin> {
  using R = core::RawSkin;
  static constexpr std::string_view name = "RawSkin";
  static constexpr auto fields = std::tuple{
      Field{"id", &R::id},
      Field{"name", &R::name},
      Field{"unlocked", &R::unlocked},
      Field{"ownership", &R::ownership},
      Field{"disabled", &R::disabled},
      Field{"childSkins", &R::child_skins},
      Field{"colors", &R::colors},
  };
};

}  // namespace tarn::json
