// Champion select as the view shows it: both teams, bans, the local player's
// current action, swap offers, the bench and the skins, with their JSON forms.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/json_read.hpp"
#include "common/json_record_write.hpp"
#include "core/view/position.hpp"

namespace tarn::core {

// The phase of the champion-select timer.
enum class ChampSelectPhase : std::uint8_t { Planning, BanPick, Finalization, GameStarting, Unknown };

// What a player is doing now.
enum class Activity : std::uint8_t { Idle, Picking, Banning, Done };

// The order matches the texts of EnumNames<ActionKind>, so change both together.
enum class ActionKind : std::uint8_t { Pick, Ban };

// The enumerators stand in the same order as the nine texts of EnumNames<SwapState>; inserting one
// here means inserting its text at the same place there. Unknown is the value for client texts
// that are not recognised.
enum class SwapState : std::uint8_t {
  Available,
  Busy,
  Invalid,
  Received,
  Sent,
  Accepted,
  Declined,
  Cancelled,
  Unknown,
};

// Reads the League client's swap state text, compared exactly ("SENT");
// any other text is Unknown.
SwapState swap_state_from_client(std::string_view text);

// One champion-select cell.
struct Player {
  // Ties the player to the rest of the session: it is compared with the local cell to set
  // is_local, and with each action's actor cell to work out the activity.
  std::int64_t cell_id = 0;
  std::uint64_t summoner_id = 0;
  std::optional<std::string> name;  // none while no name is known
  std::int32_t champion_id = 0;
  // Kept apart from champion_id, so a champion that is only intended is not shown as the one held.
  std::int32_t pick_intent = 0;
  Position assigned_position = Position::Unselected;
  std::uint32_t spell1 = 0;
  std::uint32_t spell2 = 0;
  std::int32_t skin_id = 0;
  bool is_local = false;
  // Worked out from the session's actions by cell_activity, not read from the client's player
  // entry.
  Activity activity = Activity::Idle;

  // Compares member by member, so a new member takes part at once; its JSON field must still be
  // added by hand in Record<Player>.
  friend bool operator==(const Player&, const Player&) = default;
};

// Both lists hold champion ids. They come together either from the completed ban actions or from
// the session's own lists, never one from each.
struct Bans {
  std::vector<std::int32_t> my_team;
  std::vector<std::int32_t> their_team;
  // Not the length of a list: it can be larger than the number of bans made so far, since ally ban
  // actions still open are counted too.
  std::uint32_t num_bans = 0;

  friend bool operator==(const Bans&, const Bans&) = default;
};

// The local player's current pick or ban.
struct Action {
  std::int64_t id = 0;
  ActionKind kind = ActionKind::Pick;
  std::int32_t champion_id = 0;
  // False throughout planning, even when the client marks the action as in progress.
  bool in_progress = false;

  friend bool operator==(const Action&, const Action&) = default;
};

// A trade, pick-order or position swap offer.
struct SwapOffer {
  std::int64_t id = 0;
  std::int64_t cell_id = 0;  // the other player's cell
  SwapState state = SwapState::Unknown;

  friend bool operator==(const SwapOffer&, const SwapOffer&) = default;
};

// Exists only when the session has its bench enabled; an enabled bench with nothing on it is a
// Bench with an empty list.
struct Bench {
  std::vector<std::int32_t> champions;
  // None when the session does not allow rerolling, which is different from 0, where rerolling is
  // allowed but used up.
  std::optional<std::uint32_t> rerolls_remaining;

  friend bool operator==(const Bench&, const Bench&) = default;
};

// Made from a child skin of a carousel skin, and only when that child is itself usable.
struct Chroma {
  std::int32_t id = 0;
  std::string name;
  std::vector<std::string> colors;

  friend bool operator==(const Chroma&, const Chroma&) = default;
};

// A skin that is not usable is left out together with its chromas; a usable skin without usable
// chromas stays, with an empty list.
struct Skin {
  std::int32_t id = 0;
  std::string name;
  std::vector<Chroma> chromas;

  friend bool operator==(const Skin&, const Skin&) = default;
};

// Built in one go by derive_champ_select from the session, the lobby, the queues and four further
// store paths. When there is no session there is no ChampSelect at all, so the defaults here do
// not stand for "not in champion select".
struct ChampSelect {
  std::int32_t queue_id = 0;
  // Empty when neither the lobby nor a queue with this queue_id supplies a mode.
  std::string game_mode;
  bool is_custom = false;
  ChampSelectPhase phase = ChampSelectPhase::Unknown;
  // Whole milliseconds with the fraction dropped; 0 when the client's number is negative or not a
  // number.
  std::uint64_t time_left_ms = 0;
  std::int64_t local_cell = 0;
  std::vector<Player> my_team;
  std::vector<Player> their_team;
  Bans bans;
  // None when the local player has no open pick or ban to show, and in a bench mode also when only
  // a pick is open.
  std::optional<Action> current_action;
  // This list and the next two are read from their own store paths, not from the session. Each is
  // empty when its path holds nothing or a value of the wrong shape, so an empty list can also
  // mean "not known yet".
  std::vector<std::int32_t> pickable;
  std::vector<std::int32_t> bannable;
  std::vector<std::int32_t> disabled;
  std::vector<SwapOffer> trades;
  std::vector<SwapOffer> pick_order_swaps;
  std::vector<SwapOffer> position_swaps;
  std::optional<Bench> bench;  // none in a mode without a bench
  bool allow_skin_selection = false;
  std::vector<Skin> skins;

  friend bool operator==(const ChampSelect&, const ChampSelect&) = default;
};

}  // namespace tarn::core

namespace tarn::json {

// One text per enumerator, in the enumerators' order.
template <>
struct EnumNames<core::ChampSelectPhase> {
  static constexpr std::array<std::string_view, 5> names{"planning", "ban_pick", "finalization", "game_starting",
                                                         "unknown"};
};

template <>
struct EnumNames<core::Activity> {
  static constexpr std::array<std::string_view, 4> names{"idle", "picking", "banning", "done"};
};

template <>
struct EnumNames<core::ActionKind> {
  static constexpr std::array<std::string_view, 2> names{"pick", "ban"};
};

// The lower-case texts of the view, separate from the client's upper-case ones: a client "SENT"
// becomes SwapState::Sent and is listed here as "sent".
template <>
struct EnumNames<core::SwapState> {
  static constexpr std::array<std::string_view, 9> names{"available", "busy",     "invalid",   "received", "sent",
                                                         "accepted",  "declined", "cancelled", "unknown"};
};

template <>
struct Record<core::Player> {
  using R = core::Player;
  static constexpr std::string_view name = "Player";
  // Each entry pairs a JSON key with the member it stands for. Renaming a member leaves the key as
  // it is, and a member without an entry is missing from the JSON form.
  static constexpr auto fields = std::tuple{
      Field{"cell_id", &R::cell_id},
      Field{"summoner_id", &R::summoner_id},
      Field{"name", &R::name},
      Field{"champion_id", &R::champion_id},
      Field{"pick_intent", &R::pick_intent},
      Field{"assigned_position", &R::assigned_position},
      Field{"spell1", &R::spell1},
      Field{"spell2", &R::spell2},
      Field{"skin_id", &R::skin_id},
      Field{"is_local", &R::is_local},
      Field{"activity", &R::activity},
  };
};

template <>
struct Record<core::Bans> {
  using R = core::Bans;
  static constexpr std::string_view name = "Bans";
  static constexpr auto fields = std::tuple{
      Field{"my_team", &R::my_team},
      Field{"their_team", &R::their_team},
      Field{"num_bans", &R::num_bans},
  };
};

template <>
struct Record<core::Action> {
  using R = core::Action;
  static constexpr std::string_view name = "Action";
  static constexpr auto fields = std::tuple{
      Field{"id", &R::id},
      Field{"kind", &R::kind},
      Field{"champion_id", &R::champion_id},
      Field{"in_progress", &R::in_progress},
  };
};

template <>
struct Record<core::SwapOffer> {
  using R = core::SwapOffer;
  static constexpr std::string_view name = "SwapOffer";
  static constexpr auto fields = std::tuple{
      Field{"id", &R::id},
      Field{"cell_id", &R::cell_id},
      Field{"state", &R::state},
  };
};

template <>
struct Record<core::Bench> {
  using R = core::Bench;
  static constexpr std::string_view name = "Bench";
  static constexpr auto fields = std::tuple{
      Field{"champions", &R::champions},
      Field{"rerolls_remaining", &R::rerolls_remaining},
  };
};

template <>
struct Record<core::Chroma> {
  using R = core::Chroma;
  static constexpr std::string_view name = "Chroma";
  static constexpr auto fields = std::tuple{
      Field{"id", &R::id},
      Field{"name", &R::name},
      Field{"colors", &R::colors},
  };
};

template <>
struct Record<core::Skin> {
  using R = core::Skin;
  static constexpr std::string_view name = "Skin";
  static constexpr auto fields = std::tuple{
      Field{"id", &R::id},
      Field{"name", &R::name},
      Field{"chromas", &R::chromas},
  };
};

// Nests the records above: the teams use Record<Player>, the three swap lists share
// Record<SwapOffer>, and the skins reach Record<Chroma> through Record<Skin>.
template <>
struct Record<core::ChampSelect> {
  using R = core::ChampSelect;
  static constexpr std::string_view name = "ChampSelect";
  static constexpr auto fields = std::tuple{
      Field{"queue_id", &R::queue_id},
      Field{"game_mode", &R::game_mode},
      Field{"is_custom", &R::is_custom},
      Field{"phase", &R::phase},
      Field{"time_left_ms", &R::time_left_ms},
      Field{"local_cell", &R::local_cell},
      Field{"my_team", &R::my_team},
      Field{"their_team", &R::their_team},
      Field{"bans", &R::bans},
      Field{"current_action", &R::current_action},
      Field{"pickable", &R::pickable},
      Field{"bannable", &R::bannable},
      Field{"disabled", &R::disabled},
      Field{"trades", &R::trades},
      Field{"pick_order_swaps", &R::pick_order_swaps},
      Field{"position_swaps", &R::position_swaps},
      Field{"bench", &R::bench},
      Field{"allow_skin_selection", &R::allow_skin_selection},
      Field{"skins", &R::skins},
  };
};

}  // namespace tarn::json
