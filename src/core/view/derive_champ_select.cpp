// The champion-select part of the view: both teams, the bans, the local
// player's current action, the offers, the bench and the usable skins.
#include <algorithm>
#include <cmath>
#include <string_view>

#include "core/view/derive_slices.hpp"

namespace tarn::core {
namespace {

// Compares exactly, so an empty or new timer text gives Unknown and the rest of the view is still
// derived.
ChampSelectPhase phase_of(std::string_view timer_phase) {
  if (timer_phase == "PLANNING") return ChampSelectPhase::Planning;
  if (timer_phase == "BAN_PICK") return ChampSelectPhase::BanPick;
  if (timer_phase == "FINALIZATION") return ChampSelectPhase::Finalization;
  if (timer_phase == "GAME_STARTING") return ChampSelectPhase::GameStarting;
  return ChampSelectPhase::Unknown;
}

// Every action of every turn, in turn order.
std::vector<RawAction> flatten(const std::vector<std::vector<RawAction>>& turns) {
  // Counting first lets the result be allocated once; a session without turns gives an empty list.
  std::size_t count = 0;
  for (const auto& turn : turns) count += turn.size();
  std::vector<RawAction> actions;
  actions.reserve(count);
  for (const auto& turn : turns) actions.insert(actions.end(), turn.begin(), turn.end());
  return actions;
}

// The lobby's mode, else that of the first queue with the session's id.
std::string game_mode(std::int32_t queue_id, const std::optional<RawLobby>& lobby,
                      const std::optional<std::vector<RawQueue>>& queues) {
  // An empty mode in the lobby counts as no mode, so the queue list still gets its chance.
  if (lobby && !lobby->game_config.game_mode.empty()) return lobby->game_config.game_mode;
  if (queues) {
    const auto found = std::find_if(queues->begin(), queues->end(),
                                    [&](const RawQueue& queue) { return queue.id == queue_id; });
    // With two queues of one id the first wins, and its mode is returned even when empty.
    if (found != queues->end()) return found->game_mode;
  }
  return {};
}

// The presence of the result carries meaning beyond the bench itself: derive_champ_select passes
// it on to current_action, which then hides picks.
std::optional<Bench> bench_of(const RawChampSelect& session) {
  if (!session.bench_enabled) return std::nullopt;
  Bench bench;
  bench.champions.reserve(session.bench_champions.size());
  for (const RawBenchChampion& champion : session.bench_champions) bench.champions.push_back(champion.champion_id);
  // Left unset when rerolling is not allowed, so that the view can tell that from 0 rerolls left.
  if (session.allow_rerolling) bench.rerolls_remaining = session.rerolls_remaining;
  return bench;
}

// Used for both teams, each player in the client's order. The actions are those of the whole
// session, because cell_activity picks out each player's own by cell id.
std::vector<Player> players(const std::vector<RawPlayer>& team, std::span<const RawAction> actions,
                            std::int64_t local_cell, const NameCache& names) {
  std::vector<Player> list;
  list.reserve(team.size());
  for (const RawPlayer& player : team) {
    list.push_back(Player{
        .cell_id = player.cell_id,
        .summoner_id = player.summoner_id,
        .name = display_name(player.game_name, player.tag_line, "", player.summoner_id, names),
        .champion_id = player.champion_id,
        .pick_intent = player.champion_pick_intent,
        .assigned_position = position_from_client(player.assigned_position),
        .spell1 = u32_or_zero(player.spell1_id),
        .spell2 = u32_or_zero(player.spell2_id),
        .skin_id = player.selected_skin_id,
        .is_local = player.cell_id == local_cell,
        .activity = cell_activity(actions, player.cell_id),
    });
  }
  return list;
}

// Bans taken from the completed ban actions once there are any; before that
// the session's own lists.
Bans bans_of(std::span<const RawAction> actions, const RawBans& session_bans) {
  Bans bans;
  std::uint32_t ally_ban_actions = 0;
  for (const RawAction& action : actions) {
    if (action.type != "ban") continue;
    // Counted before the completed check on purpose: bans still to come belong to the total,
    // though not to the lists.
    if (action.is_ally_action) ++ally_ban_actions;
    // A completed ban with champion 0 banned nobody, so it adds no entry.
    if (!action.completed || action.champion_id == 0) continue;
    (action.is_ally_action ? bans.my_team : bans.their_team).push_back(action.champion_id);
  }
  // One ban by either side is enough to leave this branch. Until then the session's count is
  // passed on unchanged, without the ally actions counted above.
  if (bans.my_team.empty() && bans.their_team.empty()) {
    return Bans{session_bans.my_team_bans, session_bans.their_team_bans, session_bans.num_bans};
  }
  // With 5 ally ban actions, 2 of them completed, and a session count of 0, my_team holds 2 ids
  // and num_bans is 5; a session count of 10 would stay 10.
  bans.num_bans = std::max(session_bans.num_bans, ally_ban_actions);
  return bans;
}

std::vector<SwapOffer> offers(const std::vector<RawSwap>& swaps) {
  std::vector<SwapOffer> list;
  list.reserve(swaps.size());
  for (const RawSwap& swap : swaps) list.push_back(SwapOffer{swap.id, swap.cell_id, swap_state_from_client(swap.state)});
  return list;
}

// A disabled skin is out even when owned. Otherwise being unlocked is enough, and missing
// ownership data counts as not owned.
bool usable(const RawSkin& skin) {
  return !skin.disabled && (skin.unlocked || (skin.ownership && skin.ownership->owned));
}

// Takes the carousel by value, so names and colours can be moved out of it instead of copied.
std::vector<Skin> usable_skins(std::vector<RawSkin> carousel) {
  std::vector<Skin> skins;
  for (RawSkin& skin : carousel) {
    if (!usable(skin)) continue;
    // The reference stays valid for the inner loop because that loop grows only kept.chromas;
    // adding to skins while it is in use could move the element away.
    Skin& kept = skins.emplace_back(Skin{.id = skin.id, .name = std::move(skin.name), .chromas = {}});
    for (RawSkin& child : skin.child_skins) {
      if (!usable(child)) continue;
      kept.chromas.push_back(Chroma{.id = child.id, .name = std::move(child.name), .colors = std::move(child.colors)});
    }
  }
  return skins;
}

// Nothing stored and an unreadable value both give an empty list; the second also logs a warning
// inside RawStore::get.
std::vector<std::int32_t> champion_ids(const RawStore& raw, std::string_view path) {
  return raw.get<std::vector<std::int32_t>>(path).value_or(std::vector<std::int32_t>{});
}

bool is_local_open(const RawAction& action, std::int64_t local_cell) {
  return action.actor_cell_id == local_cell && !action.completed;
}

}  // namespace

// Drops the fraction rather than rounding: 1999.9 gives 1999, and -5 gives 0.
std::uint64_t whole_milliseconds(double milliseconds) {
  // The range is checked before the conversion: converting a value outside
  // it (or NaN) is undefined.
  if (!(milliseconds > 0)) return 0;
  // 2 to the power 64, which a double holds exactly. The largest uint64 value would be rounded up
  // to this same number, so the comparison must be >= and not >.
  constexpr double kTwoTo64 = 18446744073709551616.0;
  if (milliseconds >= kTwoTo64) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(milliseconds);
}

// An action in progress decides first; only without one do the cell's picks decide between Done
// and Idle.
Activity cell_activity(std::span<const RawAction> actions, std::int64_t cell_id) {
  const auto of_cell = [&](const RawAction& action) { return action.actor_cell_id == cell_id; };
  const auto current = std::find_if(actions.begin(), actions.end(), [&](const RawAction& action) {
    return of_cell(action) && action.is_in_progress && !action.completed;
  });
  // Any type other than "ban" counts as picking here, unlike in current_action, which accepts only
  // "ban" and "pick".
  if (current != actions.end()) return current->type == "ban" ? Activity::Banning : Activity::Picking;

  bool has_pick = false;
  for (const RawAction& action : actions) {
    if (!of_cell(action) || action.type != "pick") continue;
    // One open pick outweighs completed ones: a cell with picks completed and open is Idle, and
    // Done needs all its picks completed. Bans are skipped, so a cell with only completed bans is
    // Idle.
    if (!action.completed) return Activity::Idle;
    has_pick = true;
  }
  return has_pick ? Activity::Done : Activity::Idle;
}

// Looks first for the local player's action in progress, then for their first open pick, so a pick
// can be shown before its turn comes. During planning only the second search runs.
std::optional<Action> current_action(std::span<const RawAction> actions, std::int64_t local_cell, bool planning,
                                     bool has_bench) {
  const RawAction* found = nullptr;
  std::optional<ActionKind> kind;
  if (!planning) {
    const auto current = std::find_if(actions.begin(), actions.end(), [&](const RawAction& action) {
      return is_local_open(action, local_cell) && action.is_in_progress;
    });
    // An action in progress of another type is not shown; found stays null and the search for an
    // open pick below takes over.
    if (current != actions.end() && (current->type == "ban" || current->type == "pick")) {
      // Points into the caller's actions, which outlive this call; kind is set wherever found is,
      // so it can be dereferenced at the end.
      found = &*current;
      kind = current->type == "ban" ? ActionKind::Ban : ActionKind::Pick;
    }
  }
  if (found == nullptr) {
    const auto pick = std::find_if(actions.begin(), actions.end(), [&](const RawAction& action) {
      return is_local_open(action, local_cell) && action.type == "pick";
    });
    if (pick != actions.end()) {
      found = &*pick;
      kind = ActionKind::Pick;
    }
  }
  // A bench mode offers only a ban as the current action.
  if (found == nullptr || (has_bench && kind == ActionKind::Pick)) return std::nullopt;
  return Action{
      .id = found->id,
      .kind = *kind,
      .champion_id = found->champion_id,
      .in_progress = !planning && found->is_in_progress,
  };
}

// The lobby and the queues serve only to find the game mode, so champion select is still derived
// when both are missing.
std::optional<ChampSelect> derive_champ_select(const RawStore& raw, const std::optional<RawChampSelect>& session,
                                               const std::optional<RawLobby>& lobby,
                                               const std::optional<std::vector<RawQueue>>& queues,
                                               const NameCache& names) {
  if (!session) return std::nullopt;

  const ChampSelectPhase phase = phase_of(session->timer.phase);
  // Flattened once and shared by the bans, the activities and the current action, which all rely
  // on turn order or on seeing every turn.
  const std::vector<RawAction> actions = flatten(session->actions);
  const std::int64_t local_cell = session->local_player_cell_id;
  // Built before the action, which needs to know whether there is a bench, and moved into the
  // result only afterwards.
  std::optional<Bench> bench = bench_of(*session);
  std::optional<Action> action =
      current_action(actions, local_cell, session->timer.phase == "PLANNING", bench.has_value());

  return ChampSelect{
      .queue_id = session->queue_id,
      .game_mode = game_mode(session->queue_id, lobby, queues),
      .is_custom = session->is_custom_game,
      .phase = phase,
      .time_left_ms = whole_milliseconds(session->timer.adjusted_time_left_in_phase),
      .local_cell = local_cell,
      .my_team = players(session->my_team, actions, local_cell, names),
      .their_team = players(session->their_team, actions, local_cell, names),
      .bans = bans_of(actions, session->bans),
      .current_action = action,
      .pickable = champion_ids(raw, paths::kPickable),
      .bannable = champion_ids(raw, paths::kBannable),
      .disabled = champion_ids(raw, paths::kDisabled),
      .trades = offers(session->trades),
      .pick_order_swaps = offers(session->pick_order_swaps),
      .position_swaps = offers(session->position_swaps),
      .bench = std::move(bench),
      .allow_skin_selection = session->allow_skin_selection,
      .skins = usable_skins(raw.get<std::vector<RawSkin>>(paths::kSkinCarousel).value_or(std::vector<RawSkin>{})),
  };
}

}  // namespace tarn::core
