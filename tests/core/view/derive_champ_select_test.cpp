// The champion-select part of the view: a whole ranked draft step by step,
// the rules for the current action, activities, bans, time left, skins and
// the bench, and values of the wrong shape.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "derive_support.hpp"
#include "support/league_fixtures.hpp"
#include "support/log_capture.hpp"

namespace tarn::core {
namespace {

namespace league = tarn::testing::league;
using league::DraftStage;
using testing::connected_side;
using testing::device_json;
using testing::json_of;
using testing::store_of;

// Builds a store in which every path these tests read holds a well-formed value, so a test can
// swap one path with `raw.set` and blame any change on that path. The short id lists are compared
// literally by the tests below: pickable {1, 103, 266} and disabled {950} in WholeRankedDraft,
// bannable in OffersSkinsAndChampionLists. Changing an id here means changing those expectations
// too.
RawStore champ_select_store(json::Value session) {
  return store_of({{paths::kPhase, league::gameflow_phase("ChampSelect")},
                   {paths::kQueues, league::game_queues()},
                   {paths::kLobby, league::flex_lobby()},
                   {paths::kChampSelect, std::move(session)},
                   {paths::kSkinCarousel, league::skin_carousel()},
                   {paths::kPickable, league::champion_ids({1, 103, 266})},
                   {paths::kBannable, league::champion_ids({1, 55, 103, 157, 238})},
                   {paths::kDisabled, league::champion_ids({950})}});
}

// Runs the whole derivation and keeps only its champion-select part, so phase, lobby, queues and
// session are combined as in real use. An empty optional means the view shows no champion select;
// callers assert on it before reading through it. The default side data is built anew for each
// call, so one test cannot affect another.
std::optional<ChampSelect> champ_select_of(const RawStore& raw, const SideData& side = connected_side()) {
  return derive_state(raw, side).champ_select;
}

// Takes one flat list of actions, whereas a session nests them in groups. This lets the rule tests
// call `current_action` and `cell_activity` directly, without a session or a store. Keys left out
// of the text read as zero values, which is why an action without "championId" is expected with
// champion 0.
std::vector<RawAction> actions_of(const char* json_text) {
  return testing::read_list<RawAction>(json_of(json_text));
}

// Keeps list order, so a failing comparison points at a slot in the team. In the draft fixture
// slot 2 of my team is cell 2, while slot 0 of their team is cell 5.
std::vector<Activity> activities(const std::vector<Player>& team) {
  std::vector<Activity> list;
  for (const Player& player : team) list.push_back(player.activity);
  return list;
}

TEST(DeriveChampSelect, WholeRankedDraft) {
  using enum Activity;
  // The expected view at one stage. `bans` is the serialised text, so the order of its keys counts
  // as well as the values.
  struct Step {
    DraftStage stage;
    ChampSelectPhase phase;
    std::uint64_t time_left_ms;
    std::optional<Action> current_action;
    std::vector<Activity> my_team;
    std::vector<Activity> their_team;
    const char* bans;
  };
  // The last field of `Action` tells whether the action is in progress. Pick 15 shows its course:
  // offered but waiting in Planning and FirstPick, in progress with champion 103 in LocalPick,
  // then no current action in EnemyPick, where the local player in slot 2 is Done. From FirstPick
  // on the ban lists hold nine champions while `num_bans` stays 10, so the count is not the sum of
  // the lists.
  const Step steps[] = {
      {DraftStage::Planning, ChampSelectPhase::Planning, 24731, Action{15, ActionKind::Pick, 0, false},
       {Idle, Idle, Idle, Idle, Idle}, {Idle, Idle, Idle, Idle, Idle},
       R"({"my_team":[],"their_team":[],"num_bans":10})"},
      {DraftStage::Banning, ChampSelectPhase::BanPick, 18204, Action{3, ActionKind::Ban, 238, true},
       // Cells 0, 1 and 5 have locked their ban in.
       {Idle, Idle, Banning, Banning, Banning}, {Idle, Banning, Banning, Banning, Banning},
       R"({"my_team":[157,238],"their_team":[517],"num_bans":10})"},
      {DraftStage::FirstPick, ChampSelectPhase::BanPick, 29893, Action{15, ActionKind::Pick, 0, false},
       {Picking, Idle, Idle, Idle, Idle}, {Idle, Idle, Idle, Idle, Idle},
       R"({"my_team":[157,238,55,91,350],"their_team":[517,145,777,875],"num_bans":10})"},
      {DraftStage::LocalPick, ChampSelectPhase::BanPick, 29893, Action{15, ActionKind::Pick, 103, true},
       {Done, Picking, Picking, Idle, Idle}, {Done, Done, Idle, Idle, Idle},
       R"({"my_team":[157,238,55,91,350],"their_team":[517,145,777,875],"num_bans":10})"},
      {DraftStage::EnemyPick, ChampSelectPhase::BanPick, 29893, std::nullopt, {Done, Done, Done, Idle, Idle},
       {Done, Done, Picking, Picking, Idle},
       R"({"my_team":[157,238,55,91,350],"their_team":[517,145,777,875],"num_bans":10})"},
      {DraftStage::Finalization, ChampSelectPhase::Finalization, 28012, std::nullopt,
       {Done, Done, Done, Done, Done}, {Done, Done, Done, Done, Done},
       R"({"my_team":[157,238,55,91,350],"their_team":[517,145,777,875],"num_bans":10})"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(static_cast<int>(step.stage));
    const auto draft = champ_select_of(champ_select_store(league::draft_session(step.stage)));
    // The optional must hold a value before the lines below read through it. A failure here leaves
    // the test, so later stages are not checked.
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->phase, step.phase);
    EXPECT_EQ(draft->time_left_ms, step.time_left_ms);
    EXPECT_EQ(draft->current_action, step.current_action);
    EXPECT_EQ(activities(draft->my_team), step.my_team);
    EXPECT_EQ(activities(draft->their_team), step.their_team);
    EXPECT_EQ(device_json(draft->bans), step.bans);
    // What does not change during the draft.
    EXPECT_EQ(draft->queue_id, 440);
    EXPECT_EQ(draft->game_mode, "CLASSIC");
    EXPECT_EQ(draft->local_cell, 2);
    EXPECT_FALSE(draft->bench);
    EXPECT_EQ(draft->pickable, (std::vector<std::int32_t>{1, 103, 266}));
    EXPECT_EQ(draft->disabled, (std::vector<std::int32_t>{950}));
  }
}

// A name has two sources: the session's game name, joined with the tag line when there is one, and
// otherwise the cache in the side data.
TEST(DeriveChampSelect, PlayersOfBothTeams) {
  SideData side = connected_side();
  // The cache is keyed by summoner id. This entry becomes the name of the player in slot 1, who
  // has no game name of their own.
  side.names[2345678905] = "Cached#1";
  const auto draft = champ_select_of(champ_select_store(league::draft_session(DraftStage::LocalPick)), side);
  ASSERT_TRUE(draft);
  ASSERT_EQ(draft->my_team.size(), 5u);
  ASSERT_EQ(draft->their_team.size(), 5u);
  // The adjacent literals join into one JSON text. The summoner id 2345678901 is above 2147483647,
  // so it also shows that ids are not cut to signed 32 bits.
  EXPECT_EQ(device_json(draft->my_team[2]),
            R"({"cell_id":2,"summoner_id":2345678901,"name":"Nightbloom#EUW","champion_id":103,"pick_intent":0,)"
            R"("assigned_position":"middle","spell1":4,"spell2":14,"skin_id":103007,"is_local":true,)"
            R"("activity":"picking"})");
  EXPECT_EQ(draft->my_team[1].name, "Cached#1") << "no game name: the name cache";
  EXPECT_EQ(draft->my_team[0].name, "salt lamp") << "an empty tag line";
  // For this opponent the identity is blank: summoner id 0, a null name and an unselected
  // position. Champion, skin and activity are still filled in.
  EXPECT_EQ(device_json(draft->their_team[0]),
            R"({"cell_id":5,"summoner_id":0,"name":null,"champion_id":24,"pick_intent":0,)"
            R"("assigned_position":"unselected","spell1":0,"spell2":0,"skin_id":24000,"is_local":false,)"
            R"("activity":"done"})");
  for (const Player& player : draft->their_team) EXPECT_FALSE(player.is_local);
}

TEST(DeriveChampSelect, PlayerFieldsAtTheirEdges) {
  json::Value session = league::draft_session(DraftStage::Planning);
  // A reference into `session`, so the assignments below change the session itself; a copy would
  // leave the fixture untouched.
  json::Value& me = session["myTeam"][2];
  me["spell1Id"] = 4294967295ULL;
  // This is 2^32, one more than the value above, which is the largest that 32 bits hold. The first
  // is kept as it is and this one reads as 0.
  me["spell2Id"] = 4294967296ULL;
  // The position is also accepted in upper case and under this second name; it comes out as
  // Utility.
  me["assignedPosition"] = "SUPPORT";
  me["gameName"] = "";
  // With an empty game name and no summoner id, neither the session nor the cache can supply a
  // name.
  me["summonerId"] = 0;
  // The local cell may be on either list; only the cell id decides.
  session["localPlayerCellId"] = 7;
  const auto draft = champ_select_of(champ_select_store(session));
  ASSERT_TRUE(draft);
  const Player& player = draft->my_team[2];
  EXPECT_EQ(player.spell1, 4294967295u);
  EXPECT_EQ(player.spell2, 0u);
  EXPECT_EQ(player.assigned_position, Position::Utility);
  EXPECT_EQ(player.name, std::nullopt) << "summonerName plays no part";
  EXPECT_FALSE(player.is_local);
  // Their list starts at cell 5, so cell 7 is at index 2. The same index in my team is cell 2,
  // which is no longer local.
  EXPECT_TRUE(draft->their_team[2].is_local);
}

// Calls `current_action` directly, so the planning and bench flags can be set freely, without a
// session that produces them.
TEST(DeriveChampSelect, CurrentActionRules) {
  struct Case {
    const char* what;
    const char* actions;  // flattened; the local cell is 1
    bool planning;
    bool bench;
    std::optional<Action> expected;
  };
  // Outside planning, an uncompleted ban or pick in progress wins; failing that, the cell's
  // uncompleted pick is offered as waiting. During planning the pick is offered even when a ban is
  // in progress, and is reported as not in progress whatever the session says. Bench mode leaves
  // only a ban in progress. For example, a ban marked both completed and in progress is passed
  // over, so pick 2 is returned with false.
  const Case cases[] = {
      {"planning with the local pick in progress",
       R"([{"id":4,"actorCellId":1,"type":"pick","isInProgress":true,"championId":7}])", true, false,
       Action{4, ActionKind::Pick, 7, false}},
      {"a ban in progress before an open pick",
       R"([{"id":1,"actorCellId":1,"type":"ban","isInProgress":true},{"id":2,"actorCellId":1,"type":"pick"}])",
       false, false, Action{1, ActionKind::Ban, 0, true}},
      {"the ban completed, the pick waiting",
       R"([{"id":1,"actorCellId":1,"type":"ban","completed":true,"isInProgress":true},
           {"id":2,"actorCellId":1,"type":"pick"}])",
       false, false, Action{2, ActionKind::Pick, 0, false}},
      {"the ban completed, the pick in progress",
       R"([{"id":1,"actorCellId":1,"type":"ban","completed":true},
           {"id":2,"actorCellId":1,"type":"pick","isInProgress":true,"championId":103}])",
       false, false, Action{2, ActionKind::Pick, 103, true}},
      {"planning with the ban in progress: the open pick",
       R"([{"id":1,"actorCellId":1,"type":"ban","isInProgress":true},{"id":2,"actorCellId":1,"type":"pick"}])",
       true, false, Action{2, ActionKind::Pick, 0, false}},
      {"an in-progress action of another type falls back to the open pick",
       R"([{"id":1,"actorCellId":1,"type":"vote","isInProgress":true},
           {"id":2,"actorCellId":1,"type":"pick","isInProgress":false}])",
       false, false, Action{2, ActionKind::Pick, 0, false}},
      {"a ban that is not in progress is never current",
       R"([{"id":1,"actorCellId":1,"type":"ban"}])", false, false, std::nullopt},
      {"another cell's action", R"([{"id":1,"actorCellId":2,"type":"pick","isInProgress":true}])", false, false,
       std::nullopt},
      {"every action completed", R"([{"id":1,"actorCellId":1,"type":"pick","completed":true}])", false, false,
       std::nullopt},
      {"no actions", "[]", false, false, std::nullopt},
      {"a bench mode with only a pick", R"([{"id":1,"actorCellId":1,"type":"pick","isInProgress":true}])", false,
       true, std::nullopt},
      {"a bench mode with a ban in progress", R"([{"id":1,"actorCellId":1,"type":"ban","isInProgress":true}])",
       false, true, Action{1, ActionKind::Ban, 0, true}},
      {"the type compared exactly", R"([{"id":1,"actorCellId":1,"type":"Pick","isInProgress":true}])", false,
       false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(current_action(actions_of(c.actions), 1, c.planning, c.bench), c.expected);
  }
}

// The activity of one cell, judged from that cell's own actions. Unlike `current_action`, it takes
// no planning or bench flag.
TEST(DeriveChampSelect, CellActivity) {
  struct Case {
    const char* what;
    const char* actions;  // of cell 3
    Activity expected;
  };
  // An uncompleted action in progress decides first: "ban" gives Banning and any other type
  // Picking. Otherwise the cell is Done only if it has a pick and all its picks are completed. Two
  // picks with one completed therefore give Idle in either order, and a completed ban alone gives
  // Idle because there is no pick to finish.
  const Case cases[] = {
      {"no action", R"([{"actorCellId":4,"type":"pick","completed":true}])", Activity::Idle},
      {"banning", R"([{"actorCellId":3,"type":"ban","isInProgress":true},{"actorCellId":3,"type":"pick"}])",
       Activity::Banning},
      {"any other type in progress is picking", R"([{"actorCellId":3,"type":"vote","isInProgress":true}])",
       Activity::Picking},
      {"the in-progress action completed", R"([{"actorCellId":3,"type":"pick","isInProgress":true,"completed":true}])",
       Activity::Done},
      {"only a completed ban", R"([{"actorCellId":3,"type":"ban","completed":true}])", Activity::Idle},
      {"the first of two picks completed",
       R"([{"actorCellId":3,"type":"pick","completed":true},{"actorCellId":3,"type":"pick"}])", Activity::Idle},
      {"both picks completed",
       R"([{"actorCellId":3,"type":"pick","completed":true},{"actorCellId":3,"type":"pick","completed":true}])",
       Activity::Done},
      {"the first pick open", R"([{"actorCellId":3,"type":"pick"},{"actorCellId":3,"type":"pick","completed":true}])",
       Activity::Idle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(cell_activity(actions_of(c.actions), 3), c.expected);
  }
}

// Converting a double to an unsigned integer is undefined in C++ when the truncated value does not
// fit, and also for NaN. The range therefore has to be settled before the conversion: NaN and
// negatives give 0, values too large give the maximum, and the rest lose their fraction.
TEST(DeriveChampSelect, WholeMillisecondsLeft) {
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  // The upper edge is the delicate one. The maximum, 2^64 - 1, has no exact double and rounds up
  // to 2^64, so a bound compared as a double must also catch equality. Doubles just below 2^64 are
  // 2048 apart, hence 18446744073709549568 is the last value converted exactly.
  const struct {
    double milliseconds;
    std::uint64_t expected;
  } cases[] = {
      {-250.5, 0},
      {-0.0, 0},
      {0.0, 0},
      {0.9, 0},
      {29999.9, 29999},
      {std::nan(""), 0},
      {-std::numeric_limits<double>::infinity(), 0},
      {std::numeric_limits<double>::infinity(), kMax},
      {18446744073709551616.0, kMax},
      {1e300, kMax},
      {18446744073709549568.0, 18446744073709549568ULL},  // the largest double below 2^64
  };
  for (const auto& c : cases) EXPECT_EQ(whole_milliseconds(c.milliseconds), c.expected) << c.milliseconds;
}

// Follows the same clamping through the whole derivation: an odd timer must not make the champion
// select disappear.
TEST(DeriveChampSelect, TimersThatAreNotNumbersOfMilliseconds) {
  // Such values cannot come from JSON text, but nothing keeps them out of a value.
  for (double left : {std::nan(""), std::numeric_limits<double>::infinity(), -1e308}) {
    json::Value session = league::draft_session(DraftStage::Banning);
    session["timer"]["adjustedTimeLeftInPhase"] = left;
    const auto draft = champ_select_of(champ_select_store(session));
    ASSERT_TRUE(draft) << left;
    // Only positive infinity gives the maximum; NaN and the large negative value both give 0.
    EXPECT_EQ(draft->time_left_ms, std::isinf(left) && left > 0 ? std::numeric_limits<std::uint64_t>::max() : 0u);
  }
}

// Bans can be told from two places in a session, the "bans" object and the ban actions. These
// cases fix which one supplies the lists and which the count.
TEST(DeriveChampSelect, BansFromActionsOrFromTheSession) {
  struct Case {
    const char* what;
    const char* actions;
    const char* session_bans;
    const char* expected;
  };
  // Without a completed ban the session's lists are used. In the third case the actions take over,
  // so the session's [1,2] and [3] give way to [55] and [91]; open bans, the completed ban with
  // champion 0 and the pick are left out. The count is never below the session's own: it rises
  // from 2 to 3 there, while the last case keeps 10 with a single ban action.
  const Case cases[] = {
      {"no completed ban yet", R"([[{"type":"ban","isAllyAction":true,"championId":5}]])",
       R"({"myTeamBans":[1,2],"theirTeamBans":[3],"numBans":6})", R"({"my_team":[1,2],"their_team":[3],"num_bans":6})"},
      {"a skipped ban is not listed", R"([[{"type":"ban","completed":true,"isAllyAction":true,"championId":0}]])",
       R"({"myTeamBans":[],"theirTeamBans":[],"numBans":2})", R"({"my_team":[],"their_team":[],"num_bans":2})"},
      {"after the first ally ban, from the actions",
       R"([[{"type":"ban","completed":true,"isAllyAction":true,"championId":55},
            {"type":"ban","isAllyAction":true},{"type":"ban","isAllyAction":true},
            {"type":"ban","completed":true,"isAllyAction":false,"championId":0}],
           [{"type":"ban","completed":true,"isAllyAction":false,"championId":91},
            {"type":"pick","completed":true,"isAllyAction":true,"championId":103}]])",
       R"({"myTeamBans":[1,2],"theirTeamBans":[3],"numBans":2})",
       R"({"my_team":[55],"their_team":[91],"num_bans":3})"},
      {"the session's count when it is larger",
       R"([[{"type":"ban","completed":true,"isAllyAction":false,"championId":91}]])",
       R"({"myTeamBans":[],"theirTeamBans":[],"numBans":10})", R"({"my_team":[],"their_team":[91],"num_bans":10})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    json::Value session = league::draft_session(DraftStage::Planning);
    // Here the actions keep their nesting, a list of groups, since they pass through the session.
    // The third case spreads its bans over two groups to show that both are read.
    session["actions"] = json_of(c.actions);
    session["bans"] = json_of(c.session_bans);
    const auto draft = champ_select_of(champ_select_store(session));
    ASSERT_TRUE(draft);
    EXPECT_EQ(device_json(draft->bans), c.expected);
  }
}

TEST(DeriveChampSelect, GameModeFromTheLobbyOrTheQueues) {
  // An empty optional for `lobby` or `queues` means that path is never set in the store, which
  // differs from storing an empty value.
  struct Case {
    const char* what;
    std::optional<json::Value> lobby;
    std::optional<json::Value> queues;
    const char* expected;
  };
  // A non-empty mode in the lobby wins; otherwise the first queue with the session's id, 440,
  // decides. That search does not go on past an unhelpful match: in the third case the first queue
  // 440 is hidden and has an empty mode, so the result is empty although a later one says CLASSIC.
  const Case cases[] = {
      {"the lobby's mode", json_of(R"({"gameConfig":{"gameMode":"ARAM"}})"), league::game_queues(), "ARAM"},
      {"a lobby without a mode: the queue's", json_of(R"({"gameConfig":{"gameMode":""}})"), league::game_queues(),
       "CLASSIC"},
      {"the first matching queue, also a hidden one or an empty mode", std::nullopt,
       json_of(R"([{"id":440,"gameMode":"","isVisible":false},{"id":440,"gameMode":"CLASSIC"}])"), ""},
      {"no lobby, no matching queue", std::nullopt, json_of(R"([{"id":420,"gameMode":"CLASSIC"}])"), ""},
      {"nothing stored", std::nullopt, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built by hand because `champ_select_store` always supplies a lobby and queues, and these
    // cases need them absent.
    RawStore raw = store_of({{paths::kPhase, league::gameflow_phase("ChampSelect")},
                             {paths::kChampSelect, league::draft_session(DraftStage::Planning)}});
    if (c.lobby) raw.set(paths::kLobby, *c.lobby);
    if (c.queues) raw.set(paths::kQueues, *c.queues);
    const auto draft = champ_select_of(raw);
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->game_mode, c.expected);
  }
}

// Both conditions are needed, so each is taken away in turn while the other still holds.
TEST(DeriveChampSelect, OnlyInChampSelectWithASession) {
  const json::Value session = league::draft_session(DraftStage::LocalPick);
  for (const char* phase : {"Lobby", "InProgress", "Unknown", "GameStart"}) {
    RawStore raw = champ_select_store(session);
    // The session stays in the store, so the phase alone must hide the champion select.
    raw.set(paths::kPhase, league::gameflow_phase(phase));
    EXPECT_FALSE(champ_select_of(raw)) << phase;
  }
  RawStore without_session = champ_select_store(session);
  // Setting an empty optional leaves the path without a value, while the phase is still
  // ChampSelect.
  without_session.set(paths::kChampSelect, std::nullopt);
  EXPECT_FALSE(champ_select_of(without_session));
}

// Derives three variants of one session, so each difference in the result comes from a single
// changed key.
TEST(DeriveChampSelect, BenchModeOffersNoPickAsCurrentAction) {
  const auto aram = champ_select_of(champ_select_store(league::bench_session()));
  ASSERT_TRUE(aram);
  EXPECT_EQ(device_json(aram->bench), R"({"champions":[86,117,21,350,895],"rerolls_remaining":1})");
  EXPECT_EQ(aram->current_action, std::nullopt);
  // The bench rule removes the current action only; the player's activity still says that a pick
  // is in progress.
  EXPECT_EQ(aram->my_team[2].activity, Activity::Picking);

  json::Value no_rerolls = league::bench_session();
  // When rerolling is not allowed the count becomes null instead of 0, which keeps "not possible"
  // apart from "none left".
  no_rerolls["allowRerolling"] = false;
  const auto without_rerolls = champ_select_of(champ_select_store(no_rerolls));
  ASSERT_TRUE(without_rerolls);
  EXPECT_EQ(device_json(without_rerolls->bench), R"({"champions":[86,117,21,350,895],"rerolls_remaining":null})");

  json::Value no_bench = league::bench_session();
  // This flag governs both effects. With it off the bench disappears and the same pick, id 1 with
  // champion 103, becomes the current action again.
  no_bench["benchEnabled"] = false;
  const auto without_bench = champ_select_of(champ_select_store(no_bench));
  ASSERT_TRUE(without_bench);
  EXPECT_FALSE(without_bench->bench);
  EXPECT_EQ(without_bench->current_action, (Action{1, ActionKind::Pick, 103, true}));
}

// The expected skins use raw strings with the delimiter j, because a name such as "(Ruby)" is
// followed by a quote, and that pair would end a plain raw string early.
TEST(DeriveChampSelect, OffersSkinsAndChampionLists) {
  const auto draft = champ_select_of(champ_select_store(league::draft_session(DraftStage::Finalization)));
  ASSERT_TRUE(draft);
  // All three trade states are passed on, including the busy one that cannot be used at the
  // moment.
  EXPECT_EQ(device_json(draft->trades),
            R"([{"id":41,"cell_id":0,"state":"available"},{"id":42,"cell_id":1,"state":"sent"},)"
            R"({"id":43,"cell_id":3,"state":"busy"}])");
  EXPECT_TRUE(draft->pick_order_swaps.empty());
  EXPECT_TRUE(draft->allow_skin_selection);
  EXPECT_EQ(draft->bannable, (std::vector<std::int32_t>{1, 55, 103, 157, 238}));
  // The locked skin and the disabled one are not offered, nor the locked chroma.
  EXPECT_EQ(device_json(draft->skins),
            R"j([{"id":103000,"name":"Ahri","chromas":[]},{"id":103015,"name":"Spirit Blossom Ahri","chromas":[)j"
            R"j({"id":103016,"name":"Spirit Blossom Ahri (Ruby)","colors":["#D33528","#D33528"]},)j"
            R"j({"id":103018,"name":"Spirit Blossom Ahri (Obsidian)","colors":["#27211C"]}]}])j");
}

// Puts a single skin in the carousel, so the number of skins offered answers yes or no.
TEST(DeriveChampSelect, SkinUsability) {
  struct Case {
    const char* what;
    const char* skin;
    bool offered;
  };
  // A skin is offered when it is unlocked or owned, and not disabled. Disabled overrides both, as
  // the last case shows, and a null ownership counts as not owned without spoiling the list.
  const Case cases[] = {
      {"unlocked", R"({"id":1,"unlocked":true})", true},
      {"owned but locked", R"({"id":1,"unlocked":false,"ownership":{"owned":true}})", true},
      {"neither", R"({"id":1,"unlocked":false,"ownership":{"owned":false}})", false},
      {"no ownership", R"({"id":1,"unlocked":false,"ownership":null})", false},
      {"disabled though owned", R"({"id":1,"unlocked":true,"ownership":{"owned":true},"disabled":true})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RawStore raw = champ_select_store(league::draft_session(DraftStage::LocalPick));
    // The skin text is wrapped into a one-element list. The explicit std::string is needed because
    // two C strings cannot be joined with +.
    raw.set(paths::kSkinCarousel, json_of(std::string("[") + c.skin + "]"));
    const auto draft = champ_select_of(raw);
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->skins.size(), c.offered ? 1u : 0u);
  }
}

// A bad value costs only the part that depends on it, and is reported in the log by path and
// cause.
TEST(DeriveChampSelect, ValuesOfTheWrongShape) {
  struct Case {
    const char* what;
    std::string_view path;
    json::Value value;
    // Whether the champion select is still shown. It is false only for the session itself, without
    // which there is nothing to show.
    bool shown;
    const char* warning;
  };
  // A list is read whole or not at all: [1,"2"] gives an empty pickable list, not one holding 1.
  // The warnings are compared word for word, so rewording a reading error breaks these cases.
  const Case cases[] = {
      {"a session whose timer is a number", paths::kChampSelect, json_of(R"({"timer":5})"), false,
       "unexpected shape for /lol-champ-select/v1/session: invalid type: integer `5`, expected struct RawTimer"},
      {"a champion list holding a text", paths::kPickable, json_of(R"([1,"2"])"), true,
       "unexpected shape for /lol-champ-select/v1/pickable-champion-ids: invalid type: string \"2\", expected i32"},
      {"a carousel that is an object", paths::kSkinCarousel, json_of("{}"), true,
       "unexpected shape for /lol-champ-select/v1/skin-carousel-skins: invalid type: map, expected a sequence"},
      {"a queue list that is a number", paths::kQueues, json_of("1"), true,
       "unexpected shape for /lol-game-queues/v1/queues: invalid type: integer `1`, expected a sequence"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RawStore raw = champ_select_store(league::draft_session(DraftStage::LocalPick));
    raw.set(c.path, c.value);
    // Created after the store is filled and before the derivation, so that it catches what the
    // derivation logs. A new capture for each case keeps earlier warnings out.
    tarn::testing::LogCapture log;
    const auto draft = champ_select_of(raw);
    EXPECT_EQ(draft.has_value(), c.shown);
    // The first case has no draft, so the optional is tested before it is read.
    if (draft && c.path == paths::kPickable) {
      EXPECT_TRUE(draft->pickable.empty());
    }
    if (draft && c.path == paths::kSkinCarousel) {
      EXPECT_TRUE(draft->skins.empty());
    }
    // Comparing the whole list also demands that the warning appears exactly once and that no
    // other path complains.
    EXPECT_EQ(log.messages("tarn_core::raw"), std::vector<std::string>{c.warning});
  }
}

TEST(DeriveChampSelect, LargeAndRepeatedCells) {
  // Duplicate cell ids, thousands of actions and players: every cell is
  // listed, the first matching action decides, and nothing is dropped.
  json::Value session = league::draft_session(DraftStage::LocalPick);
  json::Value team = json::Value::array();
  // Cell ids repeat as 0, 1, 2, so every cell has over three hundred players; the champion id
  // tells them apart.
  for (int i = 0; i < 1000; ++i) team.push_back(json::Value{{"cellId", i % 3}, {"championId", i}});
  session["myTeam"] = team;
  json::Value group = json::Value::array();
  for (int i = 0; i < 5000; ++i) {
    // Only the actions with ids 0, 1 and 2 are open, one for each cell; the thousands after them
    // are completed.
    group.push_back(json::Value{{"id", i}, {"actorCellId", i % 3}, {"type", "pick"}, {"completed", i >= 3}});
  }
  session["actions"] = json::Value{group};
  const auto draft = champ_select_of(champ_select_store(session));
  ASSERT_TRUE(draft);
  ASSERT_EQ(draft->my_team.size(), 1000u);
  // Player 997 has cell 997 % 3 = 1, whose first pick, id 1, is still open. One open pick among
  // many completed ones is enough to keep the cell from being Done.
  EXPECT_EQ(draft->my_team[997].activity, Activity::Idle);
  // The local cell is 2 and its only uncompleted pick has id 2. It names no champion and is not in
  // progress, hence 0 and false.
  EXPECT_EQ(draft->current_action, (Action{2, ActionKind::Pick, 0, false}));
}

}  // namespace
}  // namespace tarn::core
