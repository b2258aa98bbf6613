// Custom game commands through perform_command against the fake League
// client: each check's text in its order, the League client's refusals, and
// the exact requests of each success.
#include "core/commands/custom_game_commands.hpp"

#include <gtest/gtest.h>

#include "command_harness.hpp"

namespace tarn::core::testing {
namespace {

using namespace std::chrono_literals;
using namespace tarn::core::commands;

// Each case gives a State, a command, the requests it must send and the text it must end in.
// run_cases uses a new harness per case, so no case sees another's requests. An empty request list
// is a check too: a command refused by its own rules must send nothing. The helpers below build
// the States and the create request, whose body is compared as text, so key order and spacing
// count. The constant is the largest 32-bit unsigned number, which shows that the upper limit on
// team size holds even there.
constexpr std::uint32_t kHugeTeam = 4294967295u;

// The League client's queue list: two custom-game queues (one without a team
// size) and a matchmade queue.
std::vector<Queue> queues() {
  // The ids drive the cases: 420 exists but is not a custom queue, 1 allows teams of up to 5, and
  // 6 has team size 0, which the command treats as a limit of 1.
  return {Queue{420, "Ranked Solo/Duo", 11, "CLASSIC", "PvP", true, 5},
          Queue{1, "Blind Pick", 11, "CLASSIC", "Custom", false, 5},
          Queue{6, "Practice Tool", 11, "PRACTICETOOL", "Custom", false, 0}};
}

// Takes the State by value, so the caller's copy stays as it was, and replaces both its phase and
// its queue list.
State with_queues(State state, Phase phase = Phase::Lobby) {
  state.phase = phase;
  state.queues = queues();
  return state;
}

// A State without a lobby but with the queues known, so that a refusal comes from the check under
// test and not from an empty queue list.
State no_lobby(Phase phase = Phase::None) { return with_queues(State{}, phase); }

// A custom lobby whose local player is not the owner.
State custom_member_state() {
  // Only the leader flag changes; the teams and bots stay, so the bot cases can use this State as
  // well.
  State state = with_queues(custom_lobby_state());
  state.lobby->is_leader = false;
  return state;
}

// Fixes the name and password to the values written into kCreateGame. Changing them here means
// changing them there.
CreateCustomLobby custom(std::int32_t preset, std::uint32_t team_size, std::string policy = "AllAllowed") {
  return CreateCustomLobby{preset, "Game", "s3cret pass", team_size, std::move(policy)};
}

// Expects the name and password as finished JSON, quotes and escapes included, so a row shows
// exactly the bytes it wants. The queue id is fixed at 1; the row for queue 6 therefore writes its
// request out in full.
std::string create_request(std::string_view name_json, std::string_view password_json, std::string_view config) {
  return R"(POST /lol-lobby/v2/lobby {"customGameLobby":{"configuration":)" + std::string(config) +
         R"(,"lobbyName":)" + std::string(name_json) + R"(,"lobbyPassword":)" + std::string(password_json) +
         R"(},"isCustom":true,"queueId":1})";
}

// What queue 1 gives for a team of five: mode and map come from the queue's entry, and the mutator
// id equals the preset id, as the row for queue 6 shows with its 6. Keys are in alphabetical order
// here and in the rest of the body.
constexpr std::string_view kBlindPickOfFive =
    R"({"gameMode":"CLASSIC","mapId":11,"mutators":{"id":1},"spectatorPolicy":"AllAllowed","teamSize":5})";

const std::string kCreateGame = create_request(R"("Game")", R"("s3cret pass")", kBlindPickOfFive);

// Where a row breaks several rules, the expected text shows which check comes first. Any change to
// the order of the checks therefore changes a message here.
TEST(CreateCustomLobby, ChecksPhaseQueuePolicyTeamSizeThenOwner) {
  std::vector<CommandCase> cases;
  // One row for each phase in which creating is refused. Queue 420 and team size 0 would both be
  // refused as well, so getting the phase text proves that the phase is checked before them.
  for (Phase busy : {Phase::Matchmaking, Phase::ReadyCheck, Phase::ChampSelect, Phase::GameStart, Phase::InProgress,
                     Phase::Reconnect}) {
    cases.push_back({"busy phase, even with a bad queue", with_queues(lobby_state(), busy), custom(420, 0), {},
                     "invalid_state: can't create a custom game right now"});
  }
  // Queue 7 with policy `x` and size 0 breaks three rules and reports the queue; an empty policy
  // with size 0 reports the policy; size 9 in someone else's custom lobby reports the size.
  // Policies are matched exactly, without trimming or ignoring case.
  const std::vector<CommandCase> checks = {
      {"matchmade queue", no_lobby(), custom(420, 5), {}, "invalid_state: unknown custom game type"},
      {"no queues known", State{}, custom(1, 5), {}, "invalid_state: unknown custom game type"},
      {"queue before policy and team size", no_lobby(), CreateCustomLobby{7, "", "", 0, "x"}, {},
       "invalid_state: unknown custom game type"},
      {"policy in the wrong case", no_lobby(), custom(1, 5, "allAllowed"), {},
       "invalid_state: unknown spectator setting"},
      {"policy with a leading space", no_lobby(), custom(1, 5, " NotAllowed"), {},
       "invalid_state: unknown spectator setting"},
      {"policy before team size", no_lobby(), custom(1, 0, ""), {}, "invalid_state: unknown spectator setting"},
      {"team size 0", no_lobby(), custom(1, 0), {}, "invalid_state: team size must be between 1 and 5"},
      {"team size 6", no_lobby(), custom(1, 6), {}, "invalid_state: team size must be between 1 and 5"},
      {"largest team size", no_lobby(), custom(1, kHugeTeam), {},
       "invalid_state: team size must be between 1 and 5"},
      {"queue without a team size allows 1 only", no_lobby(), custom(6, 2), {},
       "invalid_state: team size must be between 1 and 1"},
      {"team size before owner", custom_member_state(), custom(1, 9), {},
       "invalid_state: team size must be between 1 and 5"},
      {"custom lobby of someone else", custom_member_state(), custom(1, 5), {},
       "invalid_state: only the lobby owner can change the settings"},
  };
  cases.insert(cases.end(), checks.begin(), checks.end());
  run_cases(cases);
}

TEST(CreateCustomLobby, PostsTheLobbyWithItsConfiguration) {
  // Being in someone else's ordinary lobby does not prevent creating; the owner rule applies to
  // custom lobbies only. The name loses its outer white space, including U+3000 and U+00A0, and a
  // blank one becomes `Custom game`, while the password is sent unchanged, spaces and all.
  run_cases({
      {"no lobby", no_lobby(), custom(1, 5), {{kCreateGame}}, "ok"},
      {"after a game", no_lobby(Phase::EndOfGame), custom(1, 5), {{kCreateGame}}, "ok"},
      {"ordinary lobby of someone else", with_queues(member_state()), custom(1, 5), {{kCreateGame}}, "ok"},
      {"own custom lobby", with_queues(custom_lobby_state()), custom(1, 5), {{kCreateGame}}, "ok"},
      {"team size 1", no_lobby(), custom(1, 1),
       {{create_request(
           R"("Game")", R"("s3cret pass")",
           R"({"gameMode":"CLASSIC","mapId":11,"mutators":{"id":1},"spectatorPolicy":"AllAllowed","teamSize":1})")}},
       "ok"},
      {"queue without a team size, other policy", no_lobby(), CreateCustomLobby{6, "Solo", "", 1, "NotAllowed"},
       {{R"(POST /lol-lobby/v2/lobby {"customGameLobby":{"configuration":{"gameMode":"PRACTICETOOL","mapId":11,"mutators":{"id":6},"spectatorPolicy":"NotAllowed","teamSize":1},"lobbyName":"Solo","lobbyPassword":""},"isCustom":true,"queueId":6})"}},
       "ok"},
      {"name trimmed, inner spaces and password kept", no_lobby(),
       CreateCustomLobby{1, " \u3000My  game\n", "  p w  ", 5, "AllAllowed"},
       {{create_request(R"("My  game")", R"("  p w  ")", kBlindPickOfFive)}}, "ok"},
      {"blank name is the default", no_lobby(), CreateCustomLobby{1, " \t\u00A0", "", 5, "AllAllowed"},
       {{create_request(R"("Custom game")", R"("")", kBlindPickOfFive)}}, "ok"},
      {"name and password as JSON strings", no_lobby(),
       CreateCustomLobby{1, "a\"b\\c", "\"};x", 5, "AllAllowed"},
       {{create_request(R"("a\"b\\c")", R"("\"};x")", kBlindPickOfFive)}}, "ok"},
  });
}

TEST(AddBot, ChecksChampionDifficultyTeamThenRoom) {
  // Team one already holds two members, so two seats leave no room there. With team size 0 even
  // the single member of team two fills it.
  State two_seats = with_queues(custom_lobby_state());
  two_seats.lobby->custom->team_size = 2;
  State no_seats = with_queues(custom_lobby_state());
  no_seats.lobby->custom->team_size = 0;
  // Champion 2 with team 0 reports the champion, and an empty difficulty with team 3 reports the
  // difficulty. Team 3 on the two-seat lobby reports the team number, so the number is checked
  // before any seats are counted.
  run_cases({
      {"no lobby", State{}, AddBot{1, "EASY", 1}, {}, "invalid_state: not in a lobby"},
      {"not the leader", custom_member_state(), AddBot{1, "EASY", 1}, {},
       "invalid_state: only the party leader can do that"},
      {"ordinary lobby", lobby_state(), AddBot{1, "EASY", 1}, {}, "invalid_state: not a custom game"},
      {"champion first", custom_lobby_state(), AddBot{2, "HARD", 0}, {},
       "invalid_state: that champion isn't available as a bot"},
      {"largest champion id", custom_lobby_state(), AddBot{2147483647, "EASY", 1}, {},
       "invalid_state: that champion isn't available as a bot"},
      {"difficulty in the wrong case", custom_lobby_state(), AddBot{1, "easy", 1}, {},
       "invalid_state: that difficulty isn't available for this bot"},
      {"difficulty before team", custom_lobby_state(), AddBot{1, "", 3}, {},
       "invalid_state: that difficulty isn't available for this bot"},
      {"team 0", custom_lobby_state(), AddBot{1, "EASY", 0}, {}, "invalid_state: team must be 1 or 2"},
      {"team 3", two_seats, AddBot{1, "EASY", 3}, {}, "invalid_state: team must be 1 or 2"},
      {"team 255", custom_lobby_state(), AddBot{1, "EASY", 255}, {}, "invalid_state: team must be 1 or 2"},
      {"full team", two_seats, AddBot{1, "EASY", 1}, {}, "invalid_state: that team is full"},
      {"team size 0: every team is full", no_seats, AddBot{1, "EASY", 2}, {}, "invalid_state: that team is full"},
  });
}

TEST(AddBot, PostsTheBotAtTheNextPosition) {
  // Six seats leave room for one more bot beside five members, the only way here to see the
  // position start over.
  State six_seats = custom_lobby_state();
  CustomLobby& custom = *six_seats.lobby->custom;
  custom.team_size = 6;
  // Five copies of one member are enough, because the expected position depends only on how many
  // members the team has.
  custom.team_two = {custom.team_one[0], custom.team_one[0], custom.team_one[0], custom.team_one[0],
                     custom.team_one[0]};
  // A bot is accepted only if its champion and difficulty are listed, so the unusual values used
  // below are listed first. They show that the command goes by the list and has no rules of its
  // own about ids or empty difficulties.
  custom.bots.push_back(BotChampion{2147483647, {"INTRO"}});
  custom.bots.push_back(BotChampion{-1, {""}});
  const auto post = [](std::string_view body) { return Exchange{"POST /lol-lobby/v1/lobby/custom/bots " + std::string(body)}; };
  // The position follows from the team's size before the bot joins: two members give index 2,
  // `MIDDLE`; one gives `JUNGLE`; five wrap round to `TOP`. Teams 1 and 2 are sent as the strings
  // `100` and `200`.
  run_cases({
      {"two members in team one", custom_lobby_state(), AddBot{1, "MEDIUM", 1},
       {post(R"({"botDifficulty":"MEDIUM","botUuid":"","championId":1,"position":"MIDDLE","teamId":"100"})")},
       "ok"},
      {"one member in team two", custom_lobby_state(), AddBot{1, "EASY", 2},
       {post(R"({"botDifficulty":"EASY","botUuid":"","championId":1,"position":"JUNGLE","teamId":"200"})")}, "ok"},
      {"five members start again at top", six_seats, AddBot{2147483647, "INTRO", 2},
       {post(R"({"botDifficulty":"INTRO","botUuid":"","championId":2147483647,"position":"TOP","teamId":"200"})")},
       "ok"},
      {"negative id and empty difficulty as listed", six_seats, AddBot{-1, "", 1},
       {post(R"({"botDifficulty":"","botUuid":"","championId":-1,"position":"MIDDLE","teamId":"100"})")}, "ok"},
  });
}

TEST(BotPosition, CyclesThroughTheFiveLanes) {
  EXPECT_EQ(bot_position(0), "TOP");
  EXPECT_EQ(bot_position(1), "JUNGLE");
  EXPECT_EQ(bot_position(2), "MIDDLE");
  EXPECT_EQ(bot_position(3), "BOTTOM");
  EXPECT_EQ(bot_position(4), "UTILITY");
  EXPECT_EQ(bot_position(5), "TOP");
  EXPECT_EQ(bot_position(SIZE_MAX), "TOP");  // 2^64 - 1 is a multiple of 5
}

// custom_lobby_state with a second bot in team two.
State two_bots_state(std::string internal_name, std::string uuid) {
  State state = custom_lobby_state();
  // Copies the bot of team one, so the new one differs only in the fields set below and the team
  // it joins.
  Member bot = state.lobby->custom->team_one[1];
  bot.summoner_id = 4;
  bot.bot->internal_name = std::move(internal_name);
  bot.bot->uuid = std::move(uuid);
  state.lobby->custom->team_two.push_back(std::move(bot));
  return state;
}

TEST(RemoveBot, FindsTheBotInEitherTeamAndDeletesIt) {
  // Name and uuid are each encoded as one path segment: the slash in `a/b c?` becomes `%2F`, since
  // a bare one would split the segment. An empty internal name is sent as `bot`, which keeps the
  // path from having an empty segment. Team one is searched first, so a uuid found in both teams
  // deletes with `100`. An empty uuid must not match a human player.
  run_cases({
      {"no lobby", State{}, RemoveBot{"bot-uuid-3"}, {}, "invalid_state: not in a lobby"},
      {"not the leader", custom_member_state(), RemoveBot{"bot-uuid-3"}, {},
       "invalid_state: only the party leader can do that"},
      {"ordinary lobby", lobby_state(), RemoveBot{"bot-uuid-3"}, {}, "invalid_state: not a custom game"},
      {"unknown uuid", custom_lobby_state(), RemoveBot{"bot-uuid-9"}, {}, "invalid_state: no such bot"},
      {"uuid in another case", custom_lobby_state(), RemoveBot{"BOT-UUID-3"}, {}, "invalid_state: no such bot"},
      {"players are no bots", custom_lobby_state(), RemoveBot{""}, {}, "invalid_state: no such bot"},
      {"bot of team one", custom_lobby_state(), RemoveBot{"bot-uuid-3"},
       {{"DELETE /lol-lobby/v1/lobby/custom/bots/bot_Annie/bot-uuid-3/100"}}, "ok"},
      {"bot of team two, name and uuid encoded", two_bots_state("bot Ann/\u00E9", "a/b c?"), RemoveBot{"a/b c?"},
       {{"DELETE /lol-lobby/v1/lobby/custom/bots/bot%20Ann%2F%C3%A9/a%2Fb%20c%3F/200"}}, "ok"},
      {"empty internal name", two_bots_state("", "bot-uuid-4"), RemoveBot{"bot-uuid-4"},
       {{"DELETE /lol-lobby/v1/lobby/custom/bots/bot/bot-uuid-4/200"}}, "ok"},
      {"uuid in both teams: team one", two_bots_state("bot_Other", "bot-uuid-3"), RemoveBot{"bot-uuid-3"},
       {{"DELETE /lol-lobby/v1/lobby/custom/bots/bot_Annie/bot-uuid-3/100"}}, "ok"},
  });
}

TEST(StartCustomGame, OwnerStartsWhateverCanStartSays) {
  // The State says the game can't start, yet the request must go out: the League client decides,
  // and its refusal is covered in the next test.
  State cannot_start = custom_lobby_state();
  cannot_start.lobby->can_start = false;
  run_cases({
      {"no lobby", State{}, StartCustomGame{}, {}, "invalid_state: not in a lobby"},
      {"not the leader", custom_member_state(), StartCustomGame{}, {},
       "invalid_state: only the party leader can do that"},
      {"ordinary lobby", lobby_state(), StartCustomGame{}, {}, "invalid_state: not a custom game"},
      {"start", cannot_start, StartCustomGame{}, {{"POST /lol-lobby/v1/lobby/custom/start-champ-select"}}, "ok"},
  });
}

TEST(CustomGameCommands, LeagueClientFailuresOfTheWrite) {
  // The checks pass in these rows, so the request is sent and the League client's own message
  // comes back after `rejected: `.
  run_cases({
      {"lobby refused", no_lobby(), custom(1, 5),
       {{kCreateGame, client_refusal(400, "Invalid lobby configuration")}},
       "rejected: Invalid lobby configuration"},
      {"bot refused", custom_lobby_state(), AddBot{1, "EASY", 2},
       {{R"(POST /lol-lobby/v1/lobby/custom/bots {"botDifficulty":"EASY","botUuid":"","championId":1,"position":"JUNGLE","teamId":"200"})",
         client_refusal(404, "Bot not found")}},
       "rejected: Bot not found"},
      {"start refused", custom_lobby_state(), StartCustomGame{},
       {{"POST /lol-lobby/v1/lobby/custom/start-champ-select", client_refusal(400, "Teams are not full")}},
       "rejected: Teams are not full"},
  });
  // Stands in a table of its own because the time limit applies to a whole table, and the short
  // one is wanted only here. The request did reach the fake, so it is still expected, though the
  // command ends in an internal error.
  run_cases({{"no answer in time", custom_lobby_state(), RemoveBot{"bot-uuid-3"},
              {{"DELETE /lol-lobby/v1/lobby/custom/bots/bot_Annie/bot-uuid-3/100", never_completed()}},
              "internal: http: read: timed out"}},
            kStalledAnswerLimit);
}

}  // namespace
}  // namespace tarn::core::testing
