// A State with every part filled, as the core shows a player in champion
// select of a custom game that was formed in a lobby: for the view's JSON and
// equality tests and the view's benchmark. Header-only, for suites and
// benchmarks that link the core.
#pragma once

#include <cstdint>
#include <string>

#include "core/view/state.hpp"

namespace tarn::testing {

// Builds one player from its cell number. An ally's ids derive from the cell: cell 1 gets summoner
// 2345678901, champion 101 and skin 101 * 1000 + 3 = 101003. An opponent gets zeros, a pick intent
// of -1 and no position. ally_json() and enemy_json() in sample_state_json.hpp repeat this
// arithmetic, so a change here needs the same change there.
inline core::Player sample_player(std::int64_t cell, bool ally, bool local) {
  core::Player player;
  player.cell_id = cell;
  player.summoner_id = ally ? 2345678900u + static_cast<std::uint64_t>(cell) : 0;
  // An opponent's name stays unset, which enemy_json() expects as null and not as an empty string.
  if (ally) player.name = "Player" + std::to_string(cell) + "#EUW";
  player.champion_id = ally ? 100 + static_cast<std::int32_t>(cell) : 0;
  player.pick_intent = ally ? 0 : -1;
  player.assigned_position = ally ? core::Position::Middle : core::Position::Unselected;
  player.spell1 = 4;
  player.spell2 = 14;
  player.skin_id = ally ? (100 + static_cast<std::int32_t>(cell)) * 1000 + 3 : 0;
  player.is_local = local;
  player.activity = local ? core::Activity::Picking : core::Activity::Done;
  return player;
}

// `players_per_team` cells on each side; the local player holds cell 0.
inline core::ChampSelect sample_champ_select(int players_per_team) {
  core::ChampSelect select;
  select.queue_id = 3100;
  select.game_mode = "CLASSIC";
  select.is_custom = true;
  select.phase = core::ChampSelectPhase::BanPick;
  select.time_left_ms = 29893;
  // Must agree with the `cell == 0` test below, which marks the same player as local.
  select.local_cell = 0;
  for (int cell = 0; cell < players_per_team; ++cell) select.my_team.push_back(sample_player(cell, true, cell == 0));
  // Opponents' cells follow on from the own team's: with 2 players per team, my_team holds cells 0
  // and 1 and their_team holds 2 and 3.
  for (int cell = players_per_team; cell < 2 * players_per_team; ++cell) {
    select.their_team.push_back(sample_player(cell, false, false));
  }
  select.bans = core::Bans{{201, 202}, {206}, 6};
  select.current_action = core::Action{7, core::ActionKind::Pick, 0, true};
  select.pickable = {1, 22, 51, 103};
  select.bannable = {1, 22};
  select.disabled = {-1};
  // The three swap lists differ in id and state (1, 11 and 21), so JSON that put one list in
  // another's place would not match the expected text.
  select.trades = {core::SwapOffer{1, 1, core::SwapState::Available}};
  select.pick_order_swaps = {core::SwapOffer{11, 1, core::SwapState::Invalid}};
  select.position_swaps = {core::SwapOffer{21, 1, core::SwapState::Received}};
  // The missing reroll count is expected as null in the JSON, which is distinct from 0.
  select.bench = core::Bench{{89, 412}, std::nullopt};
  select.allow_skin_selection = true;
  // One skin without chromas and one with a chroma of two colors, so both the empty and the filled
  // nested list appear.
  select.skins = {core::Skin{103000, "Ahri", {}},
                  core::Skin{103001, "Dynasty Ahri", {core::Chroma{103010, "Ruby", {"#E0115F", "#9B111E"}}}}};
  return select;
}

// Leadership follows `local`, so just the local member leads. Readiness, invite right and both
// positions are the same for whoever is made here; a caller that needs others changes the result,
// as sample_state() does for the bot.
inline core::Member sample_member(std::uint64_t summoner_id, std::string name, bool local) {
  core::Member member;
  member.summoner_id = summoner_id;
  member.puuid = "puuid-" + std::to_string(summoner_id);
  member.name = std::move(name);
  member.is_local = local;
  member.is_leader = local;
  member.ready = true;
  member.first_position = core::Position::Middle;
  member.second_position = core::Position::Jungle;
  member.can_invite = true;
  return member;
}

// The expected texts in sample_state_json.hpp hold for the default of 2 players per team. Another
// count changes champ_select alone; the other parts stay as they are.
inline core::State sample_state(int players_per_team = 2) {
  core::State state;
  state.connection.client = core::ConnectedClient{"en_GB", "EUW", "14.11.589.9418"};
  state.phase = core::Phase::ChampSelect;
  state.queues = {core::Queue{420, "Ranked Solo/Duo", 11, "CLASSIC", "PvP", true, 5},
                  core::Queue{450, "ARAM", 12, "ARAM", "PvP", false, 5}};

  core::Lobby lobby;
  lobby.queue_id = 3100;
  lobby.map_id = 11;
  lobby.game_mode = "PRACTICETOOL";
  lobby.is_custom = true;
  lobby.show_positions = false;
  lobby.can_start = true;
  lobby.max_size = 10;
  // The bot starts as an ordinary member with summoner id 0, so sample_member() gives it the puuid
  // "puuid-0", which has to be cleared again below.
  core::Member bot = sample_member(0, "", false);
  bot.is_bot = true;
  bot.puuid = "";
  bot.subteam = 2;
  bot.bot = core::Bot{"bot-uuid-1", "Ahri_bot", 103, "MEDIUM"};
  // 9007199254740993 is 2^53 + 1, the smallest positive integer a double cannot hold. An id that
  // passed through a double would come out as 9007199254740992 and fail the comparison.
  lobby.members = {sample_member(2345678900, "Player0#EUW", true), sample_member(9007199254740993u, "Far", false),
                   bot};
  lobby.quick_play = false;
  lobby.my_slots = {core::MySlot{103, 103001, core::Position::Middle, 4, 14, "8112,8126"}};
  lobby.invitations = {core::SentInvite{"puuid-77", 77, "", core::SentInviteState::Declined}};
  lobby.can_invite = true;
  lobby.restrictions = {"QUEUE_DODGER"};
  lobby.scarce_positions = {core::Position::Jungle, core::Position::Utility};
  lobby.party_type = core::PartyType::Open;
  lobby.is_leader = true;
  lobby.can_change_queue = true;
  // Copies the first member, so lobby.members must be filled before this and the lobby not yet
  // moved into the state.
  lobby.custom = core::CustomLobby{"Tarn's game", {lobby.members[0]}, {}, {}, "AllAllowed", 5,
                                   {core::BotChampion{103, {"EASY", "MEDIUM"}}}};
  state.lobby = std::move(lobby);

  // These seconds, like the 3.25 and 754.25 below, are exact in binary, so their JSON text shows
  // no rounding.
  state.search = core::Search{12.5, 60.0, 0.0};
  state.ready_check = core::ReadyCheck{core::ReadyResponse::Accepted, 3.25};
  state.champ_select = sample_champ_select(players_per_team);
  state.runes = core::Runes{55, {core::RunePage{55, "Mid", 8100, 8300, {8112, 8126}, true}}};
  state.game = core::Game{3100, 11, "CLASSIC", 754.25};
  state.chat.status = core::ChatStatus::Connected;
  // The first message's body contains double quotes, which the JSON has to escape. The second is a
  // system message, with sender id 0 and an empty name.
  state.chat.room = core::Conversation{
      "lobby-1@champ-select.pvp.net",
      {core::Message{"m1", 2345678900, "Player0#EUW", true, false, "hi \"all\"", "2024-06-10T12:00:00.000Z"},
       core::Message{"m2", 0, "", false, true, "joined_room", "2024-06-10T12:00:01.000Z"}}};
  state.friends = {core::Friend{"puuid-88", 88, "Bea#NA1", core::Availability::Away, true}};
  state.playable = {1, 22, 103};
  state.invites = {core::Invitation{"inv-1", 99, "Cy#KR", 450, "ARAM", true}};
  return state;
}

}  // namespace tarn::testing
