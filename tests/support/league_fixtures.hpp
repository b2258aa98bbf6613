// Answers shaped like a real League client's: every key the client sends,
// not only the ones the system reads, so that tests see what the system will
// meet. Shared by the view, engine and command suites and by benchmarks.
#pragma once

#include <cstdint>
#include <string>

#include "common/json.hpp"

namespace tarn::testing::league {

// The local player of every fixture below.
inline constexpr std::uint64_t kLocalSummonerId = 2345678901;
inline constexpr const char* kLocalPuuid = "5f1c3a8e-2b7d-5e4f-9c6a-0d1e2f3a4b5c";
inline constexpr const char* kLobbyChatId = "9e2ab3c4-5d6f-4a7b-8c9d-0e1f2a3b4c5d";
inline constexpr const char* kLobbyChatRoom = "9e2ab3c4-5d6f-4a7b-8c9d-0e1f2a3b4c5d@lol-party.euw1.pvp.net";

// "/lol-gameflow/v1/gameflow-phase": the phase as a JSON string.
json::Value gameflow_phase(const std::string& phase);

// "/lol-gameflow/v1/session" of a Summoner's Rift game in a queue.
json::Value gameflow_session(std::int32_t queue_id = 420);

// "/lol-game-queues/v1/queues": player-versus-player, co-op, custom, TFT and
// tutorial queues, some unavailable or hidden, not sorted by id.
json::Value game_queues();

// "/lol-lobby/v2/lobby" of a five-member ranked flex lobby led by the local
// player, with one pending and one declined invitation, a restriction and
// scarce positions. `members` (1 to 5) keeps only the first members.
json::Value flex_lobby(int members = 5);

// "/lol-lobby/v2/lobby" of a quick-play lobby: the local player alone with two
// filled slots.
json::Value quick_play_lobby();

// "/lol-lobby/v2/lobby" of a custom game: the local player and a bot on the
// first team, one player on the second, one spectator.
json::Value custom_lobby();

// "/lol-lobby/v2/lobby/custom/available-bots": active and inactive champions.
json::Value available_bots();

// "/lol-lobby/v2/received-invitations": one pending, one accepted.
json::Value received_invitations();

// "/lol-matchmaking/v1/search" while searching, with a low-priority penalty.
json::Value matchmaking_search();

// "/lol-matchmaking/v1/ready-check" in progress, not answered yet.
json::Value ready_check();

// "/lol-perks/v1/pages" (three pages, one of them a preset) and
// "/lol-perks/v1/currentpage" (the second page).
json::Value rune_pages();
json::Value current_rune_page();

// How far a ranked draft has come. The local player is cell 2 of the blue
// team; ten simultaneous bans come first, then the picks in groups of
// 1, 2, 2, 2, 2, 1 cells: (0) (5 6) (1 2) (7 8) (3 4) (9).
enum class DraftStage {
  Planning,       // declaring intents: nothing in progress
  Banning,        // the ban group is in progress
  FirstPick,      // bans done, cell 0 picks
  LocalPick,      // cells 1 and 2 (the local player) pick
  EnemyPick,      // the local pick is locked in, cells 7 and 8 pick
  Finalization,   // every action done
};

// "/lol-champ-select/v1/session" of a ten-player ranked draft at `stage`.
json::Value draft_session(DraftStage stage);

// "/lol-champ-select/v1/session" of an all-random mode with a bench of five
// champions and one reroll left; the local player (cell 7) has only a pick.
json::Value bench_session();

// "/lol-champ-select/v1/skin-carousel-skins": the base skin, an owned skin
// with chromas (one locked), a locked skin and a disabled owned one.
json::Value skin_carousel();

// "/lol-champ-select/v1/{pickable,bannable,disabled}-champion-ids".
json::Value champion_ids(std::initializer_list<std::int32_t> ids);

// "/lol-chat/v1/conversations/{id}/messages" of the lobby room: `count`
// messages from the flex lobby's members, oldest first as the client lists
// them, every 25th a system message.
json::Value lobby_messages(int count);

// "/lol-chat/v1/friends": `count` friends in every availability, playing
// League or other products, some without a game name.
json::Value friends(int count);

}  // namespace tarn::testing::league
