// The core end to end: the fake League client, found by the real supervisor,
// mirrored into the published State.
#include <algorithm>
#include <thread>

#include <gtest/gtest.h>

#include "core/raw/tracked_paths.hpp"
#include "support/engine_harness.hpp"
#include "support/league_fixtures.hpp"
#include "support/log_capture.hpp"

namespace tarn::core::testing {
namespace {

namespace league = tarn::testing::league;
using tarn::testing::respond;

// Where the core's scan meets its timers: after the League client events,
// the commands and the names.
constexpr std::size_t kFirstTimerSource = 3;
constexpr std::uint64_t kUnnamedMember = 2345678905;  // the flex lobby's member without a name
// The message list of the lobby's chat room. The chat case serves new content here and pushes its
// events for the same path.
const std::string kMessagesPath = "/lol-chat/v1/conversations/" + std::string(league::kLobbyChatRoom) + "/messages";

// Gives 0 when there is no lobby, so a wait can compare sizes without testing the optional first.
std::size_t member_count(const State& state) { return state.lobby ? state.lobby->members.size() : 0; }

// Connected, in the lobby, with chat, friends, playable champions and every
// member named: what a settled flex lobby looks like.
bool settled_flex_lobby(const State& state) {
  // The count of five also proves that the lobby is there, which the dereference of state.lobby
  // below relies on.
  if (!state.connection.connected() || member_count(state) != 5 || state.playable.empty() || !state.chat.room ||
      state.friends.empty()) {
    return false;
  }
  // The flex lobby arrives with one nameless member, so this holds only after that member's lookup
  // has finished and its result has been published.
  return std::all_of(state.lobby->members.begin(), state.lobby->members.end(),
                     [](const Member& member) { return !member.name.empty(); });
}

class EngineTest : public ::testing::Test {
 protected:
  // Everything the core reads while connecting is served before a case starts it. The summoner
  // answer belongs to that: settled_flex_lobby waits for the name it gives.
  EngineTest() {
    h_.league().load_flex_lobby();
    h_.league().set(league::summoner_path(kUnnamedMember), league::summoner(kUnnamedMember, "Mirelle", "EUW"));
  }

  // Starts the core, with its options adjusted when asked, and returns the first settled State. A
  // timeout is reported with ADD_FAILURE because the fatal ASSERT macros need a function that
  // returns void.
  State connect(const std::function<void(CoreOptions&)>& adjust = {}) {
    h_.start(adjust);
    auto state = h_.await_state(settled_flex_lobby);
    if (!state) ADD_FAILURE() << "the flex lobby was never mirrored";
    return state.value_or(State{});
  }

  EngineHarness h_;
};

TEST_F(EngineTest, ConnectSnapshotsEveryWatchedPathAndMirrorsTheClient) {
  // No lobby resync in the way of counting requests.
  const State state = connect([](CoreOptions& options) { options.timings.lobby_resync = 1h; });

  const ConnectedClient expected_client{"en_GB", "EUW", "14.12.593.6924"};
  EXPECT_EQ(state.connection.client, expected_client) << "the game version is cut at its first '+'";
  EXPECT_EQ(state.phase, Phase::Lobby);
  EXPECT_FALSE(state.queues.empty());
  EXPECT_EQ(state.lobby->members[4].name, "Mirelle#EUW") << "the member the client sent unnamed was looked up";
  EXPECT_EQ(state.chat.room->id, league::kLobbyChatRoom) << "the first conversation starting with the lobby's chat id";
  EXPECT_EQ(state.chat.room->messages.size(), 3u);
  // Vector equality compares the order too, so the ids must be published ascending.
  EXPECT_EQ(state.playable, (std::vector<std::int32_t>{1, 22, 64, 103}));
  EXPECT_TRUE(state.runes.has_value());
  EXPECT_FALSE(state.invites.empty());
  EXPECT_TRUE(h_.await_client(true));
  // The snapshot reads each tracked path exactly once. The phase path is expected twice, 1 + 1,
  // because the supervisor has already asked for it to find out whether the client is ready.
  for (const auto path : TRACKED_PATHS) {
    const std::size_t probes = path == "/lol-gameflow/v1/gameflow-phase" ? 1 : 0;  // the supervisor's readiness probe
    EXPECT_EQ(h_.league().gets(std::string(path)), 1u + probes) << path;
  }
  EXPECT_EQ(h_.league().gets("/riotclient/region-locale"), 1u);
  EXPECT_EQ(h_.league().gets("/lol-patch/v1/game-version"), 1u);
  EXPECT_EQ(h_.league().gets(league::summoner_path(kUnnamedMember)), 1u);
}

// Works by keeping a full State, copying into it the slices an event may change, and comparing the
// whole. Any other field that moved makes the comparison fail.
TEST_F(EngineTest, PushedEventsChangeExactlyTheirSlices) {
  State before = connect();

  h_.league().update("/lol-lobby/v2/lobby", league::flex_lobby(3));
  auto after = h_.await_state([](const State& s) { return member_count(s) == 3; });
  ASSERT_TRUE(after);
  before.lobby = after->lobby;
  EXPECT_EQ(*after, before) << "only the lobby changed";

  h_.league().update("/lol-matchmaking/v1/search", league::matchmaking_search());
  h_.league().update("/lol-gameflow/v1/gameflow-phase", league::gameflow_phase("Matchmaking"));
  // The two events can be published one after the other, so the wait asks for both effects; a
  // State with just one of them would fail the comparison below.
  after = h_.await_state([](const State& s) { return s.phase == Phase::Matchmaking && s.search; });
  ASSERT_TRUE(after);
  before.phase = Phase::Matchmaking;
  before.search = after->search;
  EXPECT_EQ(*after, before) << "only the phase and the search changed";

  // Served without an event and before the session is pushed, so the skins can reach the State
  // only through the fetch that the session's local champion sets off.
  h_.league().set("/lol-champ-select/v1/skin-carousel-skins", league::skin_carousel());
  h_.league().update("/lol-champ-select/v1/session", league::draft_session(league::DraftStage::EnemyPick));
  h_.league().update("/lol-gameflow/v1/gameflow-phase", league::gameflow_phase("ChampSelect"));
  after = h_.await_state([](const State& s) { return s.champ_select && !s.champ_select->skins.empty(); });
  ASSERT_TRUE(after) << "champion select with the local champion's skins";
  EXPECT_EQ(after->lobby, before.lobby);
  EXPECT_EQ(h_.league().gets("/lol-champ-select/v1/skin-carousel-skins"), 2u) << "the snapshot, then one fetch";

  // A session event that keeps the local champion fetches nothing; one that
  // clears it removes the skins once.
  h_.league().update("/lol-champ-select/v1/session", league::draft_session(league::DraftStage::Finalization));
  h_.league().update("/lol-champ-select/v1/session", league::draft_session(league::DraftStage::Banning));
  // The banning session was pushed last, so once its effect shows, the finalization event before
  // it has been handled as well and the fetch count can be judged.
  after = h_.await_state([](const State& s) { return s.champ_select && s.champ_select->skins.empty(); });
  ASSERT_TRUE(after);
  EXPECT_EQ(h_.league().gets("/lol-champ-select/v1/skin-carousel-skins"), 2u);
}

TEST_F(EngineTest, ChatArrivesThroughTheRefreshAtMostOncePerSpacing) {
  connect();
  const std::string session_path = "/lol-chat/v1/session";
  // The baseline: connecting has fetched the chat session once, which is also the first time stamp
  // in the spacing check below.
  ASSERT_EQ(h_.league().gets(session_path), 1u);

  h_.league().set(kMessagesPath, league::lobby_messages(6));
  for (int i = 0; i < 5; ++i) {
    // The payload is an empty object, so the six messages can come only from reading the chat
    // again. Five events 20 ms apart make a burst of about 100 ms.
    h_.league().push_event(kMessagesPath, "Create", nlohmann::json::object());
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(h_.await_state([](const State& s) { return s.chat.room && s.chat.room->messages.size() == 6; }));
  // Leaves room for a refresh that the last events of the burst may still have due, so that its
  // time stamp is checked too.
  std::this_thread::sleep_for(short_timings().chat_spacing * 2);

  const auto fetches = h_.league().answered_at(session_path);
  ASSERT_GE(fetches.size(), 2u);
  // How many fetches fit depends on how long the run took; what must hold is
  // that a burst of events never brings two fetches closer than the spacing.
  for (std::size_t i = 1; i < fetches.size(); ++i) {
    // The times are taken where the fake answers, not where the core's timer fires, so 30 ms of
    // jitter between two fetches is tolerated.
    EXPECT_GE(fetches[i] - fetches[i - 1], short_timings().chat_spacing - 30ms) << "fetch " << i;
  }
}

TEST_F(EngineTest, PlayableChampionsAndBotsFollowTheLobby) {
  connect();
  // Queue 490 serves a single champion, which tells its list apart from the four that the flex
  // lobby's queue 440 gives.
  h_.league().set(league::champions_path(490), nlohmann::json::array({league::champions_for_queue()[0]}));
  h_.league().update("/lol-lobby/v2/lobby", league::quick_play_lobby());
  ASSERT_TRUE(h_.await_state([](const State& s) { return s.playable == std::vector<std::int32_t>{103}; }));

  // A custom game has no queue: no champions, no request; its bots are
  // fetched once while it lasts.
  h_.league().set(std::string(kAvailableBotsPath), league::available_bots());
  h_.league().update("/lol-lobby/v2/lobby", league::custom_lobby());
  auto custom = h_.await_state([](const State& s) {
    return s.playable.empty() && s.lobby && s.lobby->custom && !s.lobby->custom->bots.empty();
  });
  ASSERT_TRUE(custom);
  // The same custom lobby again, which must not fetch the bots a second time. Returning to the
  // flex lobby then ends the custom game.
  h_.league().update("/lol-lobby/v2/lobby", league::custom_lobby());
  h_.league().update("/lol-lobby/v2/lobby", league::flex_lobby());
  ASSERT_TRUE(h_.await_state([](const State& s) { return s.playable.size() == 4 && !s.lobby->custom; }));
  EXPECT_EQ(h_.league().gets(std::string(kAvailableBotsPath)), 1u);
  EXPECT_EQ(h_.league().gets(league::champions_path(490)), 1u);
  // Once while connecting and once on the return from the custom game: the list was emptied in
  // between, so it has to be read again.
  EXPECT_EQ(h_.league().gets(league::champions_path(440)), 2u);
}

TEST_F(EngineTest, DisconnectEmptiesTheStateAndAReconnectMirrorsAndLooksNamesUpAgain) {
  connect();
  h_.league().update("/lol-lobby/v2/lobby", league::flex_lobby());
  // Gives a wrong second lookup time to reach the fake before the requests are counted.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(h_.league().gets(league::summoner_path(kUnnamedMember)), 1u) << "once per id and connection";

  h_.lcu().stop();
  // Comparing with a default State covers every field, so a slice left over from the old
  // connection fails here.
  EXPECT_TRUE(h_.await_state([](const State& s) { return s == State{}; })) << "back to the empty State";
  EXPECT_TRUE(h_.await_client(false));

  h_.lcu().start();
  // Settled includes the looked-up name, so this wait passes only if the name is found anew on the
  // second connection, which makes the count below 2.
  ASSERT_TRUE(h_.await_state(settled_flex_lobby));
  EXPECT_EQ(h_.league().gets(league::summoner_path(kUnnamedMember)), 2u);
}

TEST_F(EngineTest, NothingIsPublishedWithoutAChange) {
  connect();
  // Lets publications still under way after connecting pass before the counting begins.
  std::this_thread::sleep_for(100ms);
  h_.count_wakeups();
  // Events that change nothing shown, and the fetches they lead to.
  h_.league().update("/lol-lobby/v2/lobby", league::flex_lobby());
  // These events leave the served values alone, so a fetch they cause reads what the State already
  // shows.
  h_.league().push_event("/lol-champions/v1/owned-champions-minimal", "Update", nlohmann::json::array());
  h_.league().push_event("/lol-chat/v1/friends", "Update", nlohmann::json::object());
  h_.league().push_event("/lol-loot/v1/player-loot", "Update", nlohmann::json::array());
  std::this_thread::sleep_for(short_timings().chat_spacing * 2);
  EXPECT_EQ(h_.wakeups(), 0u);

  // One real change shows that the counter does notice a publication. The short sleep after it
  // would let a second, superfluous one be counted.
  h_.league().update("/lol-gameflow/v1/gameflow-phase", league::gameflow_phase("Matchmaking"));
  ASSERT_TRUE(h_.await_state([](const State& s) { return s.phase == Phase::Matchmaking; }));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(h_.wakeups(), 1u);
}

TEST_F(EngineTest, EventsDuringTheSnapshotAreAppliedAfterIt) {
  auto slow = respond(200, league::game_queues().dump());
  // The delayed queues answer keeps the snapshot unfinished for 300 ms, the window in which the
  // lobby event below must arrive.
  slow.delay = 300ms;
  h_.league().answer("/lol-game-queues/v1/queues", slow);
  // The served lobby keeps five members: a lobby resync after the event would
  // fetch it again and hide what the event did. Every scan starts at the
  // timers, so the resync's first tick, due at once, is taken on the loop's
  // first turns, before the client can appear, however slowly the loop starts.
  h_.start([](CoreOptions& options) {
    options.timings.lobby_resync = 10s;
    options.pick_start = [](std::size_t) { return kFirstTimerSource; };
  });
  // An event pushed before the core's event connection is up would reach nobody.
  ASSERT_TRUE(h_.lcu().wait_for_event_client());
  h_.league().push_event("/lol-lobby/v2/lobby", "Update", league::flex_lobby(2));
  // Queues in the State mean that the slow snapshot has been applied. Two members at that moment
  // can stem only from the event, since the served lobby has five.
  EXPECT_TRUE(h_.await_state([](const State& s) { return !s.queues.empty() && member_count(s) == 2; }))
      << "the event wins over the snapshot taken before it";
  EXPECT_EQ(h_.league().gets("/lol-lobby/v2/lobby"), 1u) << "only the snapshot read the lobby";
}

TEST_F(EngineTest, ValuesOfTheWrongShapeNeverStopTheLoop) {
  connect();
  h_.league().update("/lol-lobby/v2/lobby", "not a lobby");
  // A string in place of the object makes the lobby absent instead of keeping the previous one.
  ASSERT_TRUE(h_.await_state([](const State& s) { return !s.lobby; }));
  // Four members differ from the five at the start, so an old lobby cannot satisfy the wait.
  h_.league().update("/lol-lobby/v2/lobby", league::flex_lobby(4));
  EXPECT_TRUE(h_.await_state([](const State& s) { return member_count(s) == 4; }));
}

TEST_F(EngineTest, GameTimeIsReadDuringAGameAndClearedWhenItFails) {
  h_.live().set("/liveclientdata/gamestats", league::game_stats(12.5));
  h_.league().set("/lol-gameflow/v1/session", league::gameflow_session());
  // All of this is set before the start, so the snapshot itself finds the game running and no
  // event is needed.
  h_.league().set("/lol-gameflow/v1/gameflow-phase", league::gameflow_phase("InProgress"));
  h_.start();
  ASSERT_TRUE(h_.await_state([](const State& s) { return s.game && s.game->game_time_s == 12.5; }));
  // From here the read of the time fails. The game must stay in the State and lose just its time,
  // not keep showing 12.5.
  h_.live().answer("/liveclientdata/gamestats", respond(503));
  EXPECT_TRUE(h_.await_state([](const State& s) { return s.game && !s.game->game_time_s; }));
}

TEST(EngineStartTest, WithoutALiveClientTheCoreRunsWithoutGameTime) {
  // Declared before the harness, so it captures from the start on and is destroyed after the core
  // has ended.
  tarn::testing::LogCapture logs;
  EngineHarness h;
  h.league().set("/lol-gameflow/v1/gameflow-phase", league::gameflow_phase("InProgress"));
  h.start([](CoreOptions& options) { options.live.trust_anchor_pem = "not a certificate"; });
  // Read straight after start() without waiting, so the line has to be logged before start()
  // returns.
  const auto lines = logs.messages("tarn_core");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("live client API unavailable: http: ")) << lines[0];
  auto state = h.await_state([](const State& s) { return s.phase == Phase::InProgress; });
  ASSERT_TRUE(state);
  // Gives a game time the chance to appear; the game slice must still equal the one first
  // published in this phase.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(h.handle().state.borrow()->game, state->game);
}

TEST(EngineCommandTest, WithoutAClientCommandsAreAnsweredAtOnceWithoutRequests) {
  EngineHarness h;  // the client never becomes ready: its phase answers 404
  h.start();
  const auto result = h.execute(Command{commands::LeaveLobby{}});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), (CommandError{ErrorKind::NotConnected, "League client not connected"}));
  // The probe may have been sent several times by now, so the loop checks what each request is and
  // not how many there are.
  for (const auto& request : h.lcu().requests()) {
    EXPECT_EQ(request.method + " " + request.target, "GET /lol-gameflow/v1/gameflow-phase") << "only the probe";
  }
}

}  // namespace
}  // namespace tarn::core::testing
