// derive_state, and the slices that take a few rules each: queues, received
// invitations, matchmaking search, ready check, rune pages and the game.
#include <algorithm>
#include <string_view>

#include "core/view/derive.hpp"
#include "core/view/derive_slices.hpp"

namespace tarn::core {
namespace {

// Builds the whole State from the raw store and the side data. Both derive_state overloads end in
// derive_state_with, which fills the slices one after another and differs between them just in
// where the champion-select session comes from. The queue and invitation lists come out empty when
// their record is absent, while search, ready check, runes and game come out as none. The phase is
// set before the slices that depend on it, and a missing connection ends the work before the store
// is read.
bool offered_to_lobbies(const RawQueue& queue) {
  const std::string_view category = queue.category;
  const std::string_view mode = queue.game_mode;
  // A queue that does not say whether it is visible counts as visible. The mode tests look at the
  // prefix, so longer names that begin with TFT or TUTORIAL are refused too.
  return queue.queue_availability == "Available" && queue.is_visible.value_or(true) &&
         (category == "VersusAi" || category == "Custom" || category == "PvP") && !mode.starts_with("TFT") &&
         !mode.starts_with("TUTORIAL");
}

ReadyResponse ready_response(std::string_view text) {
  if (text == "Accepted") return ReadyResponse::Accepted;
  if (text == "Declined") return ReadyResponse::Declined;
  return ReadyResponse::None;
}

// Takes the page by mutable reference because it moves the name out; the caller must not use that
// name afterwards.
RunePage rune_page(RawRunePage& page) {
  std::vector<std::uint32_t> perks;
  perks.reserve(page.selected_perk_ids.size());
  // An id that does not fit becomes 0 in its place instead of being dropped, so the later perks
  // keep their index: 5, -1, 7 gives 5, 0, 7.
  for (std::int64_t perk : page.selected_perk_ids) perks.push_back(u32_or_zero(perk));
  return RunePage{
      .id = page.id,
      .name = std::move(page.name),
      .primary_style = u32_or_zero(page.primary_style_id),
      .sub_style = u32_or_zero(page.sub_style_id),
      .perks = std::move(perks),
      .editable = page.is_editable,
  };
}

}  // namespace

std::vector<Queue> derive_queues(const std::optional<std::vector<RawQueue>>& queues) {
  std::vector<Queue> list;
  if (!queues) return list;
  for (const RawQueue& queue : *queues) {
    if (!offered_to_lobbies(queue)) continue;
    // The description is preferred as the shown name, and the queue's own name is used when the
    // description is empty.
    list.push_back(Queue{
        .id = queue.id,
        .name = queue.description.empty() ? queue.name : queue.description,
        .map_id = queue.map_id,
        .game_mode = queue.game_mode,
        .category = queue.category,
        .is_ranked = queue.is_ranked,
        .players_per_team = queue.num_players_per_team,
    });
  }
  // Sorted by id, so the result does not depend on the order the client sent, except that queues
  // with equal ids keep that order.
  std::stable_sort(list.begin(), list.end(), [](const Queue& a, const Queue& b) { return a.id < b.id; });
  return list;
}

std::vector<Invitation> derive_invites(const RawStore& raw, const NameCache& names) {
  std::vector<Invitation> invites;
  auto received = raw.get<std::vector<RawReceivedInvite>>(paths::kReceivedInvitations);
  if (!received) return invites;
  for (RawReceivedInvite& invite : *received) {
    // Without an id the view would have nothing to identify the invitation by. The test must stay
    // above the move of the id below.
    if (invite.state != "Pending" || invite.invitation_id.empty()) continue;
    invites.push_back(Invitation{
        .id = std::move(invite.invitation_id),
        .from_summoner_id = invite.from_summoner_id,
        .from = display_name("", "", invite.from_summoner_name, invite.from_summoner_id, names).value_or(""),
        .queue_id = invite.game_config.queue_id,
        .game_mode = std::move(invite.game_config.game_mode),
        .can_accept = invite.can_accept_invitation,
    });
  }
  return invites;
}

std::optional<Search> derive_search(const RawStore& raw) {
  const auto search = raw.get<RawSearch>(paths::kSearch);
  // The record can be present in another state, so its presence alone does not mean that a search
  // is running.
  if (!search || search->search_state != "Searching") return std::nullopt;
  return Search{
      .time_in_queue_s = search->time_in_queue,
      .estimated_s = search->estimated_queue_time,
      .penalty_s = search->low_priority_data.penalty_time_remaining,
  };
}

std::optional<ReadyCheck> derive_ready_check(const RawStore& raw) {
  const auto check = raw.get<RawReadyCheck>(paths::kReadyCheck);
  if (!check || check->state != "InProgress") return std::nullopt;
  return ReadyCheck{.response = ready_response(check->player_response), .elapsed_s = check->timer};
}

std::optional<Runes> derive_runes(const RawStore& raw) {
  auto pages = raw.get<std::vector<RawRunePage>>(paths::kRunePages);
  // No page list gives no Runes at all, while an empty list gives Runes with no pages.
  if (!pages) return std::nullopt;
  Runes runes;
  // The current page is a separate record. Its id is taken as it is and not checked against the
  // page list, so a reader should not assume that it is found there.
  if (const auto current = raw.get<RawRunePage>(paths::kCurrentRunePage)) runes.current_id = current->id;
  runes.pages.reserve(pages->size());
  for (RawRunePage& page : *pages) runes.pages.push_back(rune_page(page));
  return runes;
}

std::optional<Game> derive_game(const RawStore& raw, Phase phase, std::optional<double> game_time) {
  // The phase decides whether there is a game to show; a session record in another phase, such as
  // champion select, gives none.
  if (phase != Phase::GameStart && phase != Phase::InProgress && phase != Phase::Reconnect) return std::nullopt;
  auto session = raw.get<RawGameflowSession>(paths::kGameflowSession);
  if (!session) return std::nullopt;
  // Refers into the local session, which lets the game mode be moved out below without a copy.
  RawGameQueue& queue = session->game_data.queue;
  return Game{
      .queue_id = queue.id,
      .map_id = queue.map_id,
      .game_mode = std::move(queue.game_mode),
      .game_time_s = game_time,
  };
}

namespace {

// `session` reads the champion-select session when the phase asks for it.
template <class ReadSession>
State derive_state_with(const RawStore& raw, const SideData& side, ReadSession session) {
  State state;
  // Without a connection the default State is returned, so nothing left in the store from earlier
  // is shown.
  if (!side.connection) return state;

  // The lobby and the queue list feed several slices; each is read once.
  state.phase = raw.get<Phase>(paths::kPhase).value_or(Phase::None);
  state.connection = Connection{side.connection};
  const auto queues = raw.get<std::vector<RawQueue>>(paths::kQueues);
  state.queues = derive_queues(queues);
  const auto lobby = raw.get<RawLobby>(paths::kLobby);
  if (lobby) state.lobby = derive_lobby(*lobby, raw, side.names);
  state.invites = derive_invites(raw, side.names);
  state.search = derive_search(raw);
  state.ready_check = derive_ready_check(raw);
  // The session callback runs just in this phase, so the first derive_state overload does not read
  // the session in the others.
  if (state.phase == Phase::ChampSelect) {
    state.champ_select = derive_champ_select(raw, session(), lobby, queues, side.names);
  }
  state.runes = derive_runes(raw);
  state.game = derive_game(raw, state.phase, side.game_time);
  state.chat = derive_chat(side.chat, lobby, side.names);
  state.friends = derive_friends(side.chat);
  state.playable = side.playable;
  return state;
}

}  // namespace

State derive_state(const RawStore& raw, const SideData& side) {
  // The callback returns its optional by value; that temporary lives until the derive_champ_select
  // call it is passed to has ended.
  return derive_state_with(raw, side, [&raw] { return raw.get<RawChampSelect>(paths::kChampSelect); });
}

State derive_state(const RawStore& raw, const SideData& side, const std::optional<RawChampSelect>& session) {
  // The written return type makes the callback hand back a reference. Without it the lambda would
  // return a copy of the whole session.
  return derive_state_with(raw, side, [&session]() -> const std::optional<RawChampSelect>& { return session; });
}

}  // namespace tarn::core
