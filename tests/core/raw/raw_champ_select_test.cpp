// The champion-select records: every field by key and by position, the zero
// record, the two-level actions, the skin carousel at any depth, and one bad
// value anywhere failing the whole read.
#include "core/raw/raw_champ_select.hpp"

#include <gtest/gtest.h>

#include "core/raw/raw.hpp"
#include "record_checks.hpp"

namespace tarn::core {
namespace {

using testing::expect_both_forms;
using testing::json_of;
using testing::outcome;

TEST(ChampSelectRecords, ReadEveryFieldByKeyAndByPosition) {
  // Each call gives the same record as an object and as an array and expects one result from both.
  // Array elements are matched by position alone, so reordering a record's fields changes what the
  // array form means while the object form still reads.
  expect_both_forms(
      R"({"cellId":3,"summonerId":11,"gameName":"Ann","tagLine":"EUW","championId":266,"championPickIntent":103,
          "assignedPosition":"top","spell1Id":4,"spell2Id":14,"selectedSkinId":266001})",
      R"([3,11,"Ann","EUW",266,103,"top",4,14,266001])",
      RawPlayer{.cell_id = 3, .summoner_id = 11, .game_name = "Ann", .tag_line = "EUW", .champion_id = 266,
                .champion_pick_intent = 103, .assigned_position = "top", .spell1_id = 4, .spell2_id = 14,
                .selected_skin_id = 266001});

  expect_both_forms(
      R"({"id":7,"actorCellId":3,"championId":266,"completed":true,"isInProgress":true,"isAllyAction":true,"type":"pick"})",
      R"([7,3,266,true,true,true,"pick"])",
      RawAction{.id = 7, .actor_cell_id = 3, .champion_id = 266, .completed = true, .is_in_progress = true,
                .is_ally_action = true, .type = "pick"});

  expect_both_forms(R"({"myTeamBans":[1,2],"theirTeamBans":[3],"numBans":6})", R"([[1,2],[3],6])",
                    RawBans{.my_team_bans = {1, 2}, .their_team_bans = {3}, .num_bans = 6});

  // The time is written as an integer but held as a floating-point number, so 29893 must read as
  // 29893.0.
  expect_both_forms(R"({"phase":"BAN_PICK","adjustedTimeLeftInPhase":29893})", R"(["BAN_PICK",29893])",
                    RawTimer{.phase = "BAN_PICK", .adjusted_time_left_in_phase = 29893.0});

  expect_both_forms(R"({"id":5,"cellId":2,"state":"AVAILABLE"})", R"([5,2,"AVAILABLE"])",
                    RawSwap{.id = 5, .cell_id = 2, .state = "AVAILABLE"});

  expect_both_forms(R"({"championId":24})", R"([24])", RawBenchChampion{.champion_id = 24});

  expect_both_forms(R"({"owned":true})", R"([true])", RawOwnership{.owned = true});

  // Nested records take the array form as well: [true] is the ownership, and [[266002]] is a list
  // of one child skin given by its id alone. Fields after the end of a short array keep their zero
  // values.
  expect_both_forms(
      R"({"id":266001,"name":"Justicar","unlocked":true,"ownership":{"owned":true},"disabled":true,
          "childSkins":[{"id":266002}],"colors":["#fff","#000"]})",
      R"([266001,"Justicar",true,[true],true,[[266002]],["#fff","#000"]])",
      RawSkin{.id = 266001, .name = "Justicar", .unlocked = true, .ownership = RawOwnership{.owned = true},
              .disabled = true, .child_skins = {RawSkin{.id = 266002}}, .colors = {"#fff", "#000"}});

  // An array can stop early but cannot skip: the bans need [[],[],6] to reach their third field,
  // while the timer's ["FINALIZATION"] ends after its first. The actions [[[1]],[]] are two
  // groups, the first with one action of id 1 and the second empty.
  expect_both_forms(
      R"({"queueId":420,"isCustomGame":true,"localPlayerCellId":3,"myTeam":[{"cellId":3}],"theirTeam":[{"cellId":7}],
          "actions":[[{"id":1}],[]],"bans":{"numBans":6},"timer":{"phase":"FINALIZATION"},"trades":[{"id":1}],
          "pickOrderSwaps":[{"id":2}],"positionSwaps":[{"id":3}],"benchEnabled":true,
          "benchChampions":[{"championId":24}],"allowRerolling":true,"rerollsRemaining":2,"allowSkinSelection":true})",
      R"([420,true,3,[[3]],[[7]],[[[1]],[]],[[],[],6],["FINALIZATION"],[[1]],[[2]],[[3]],true,[[24]],true,2,true])",
      RawChampSelect{.queue_id = 420, .is_custom_game = true, .local_player_cell_id = 3,
                     .my_team = {RawPlayer{.cell_id = 3}}, .their_team = {RawPlayer{.cell_id = 7}},
                     .actions = {{RawAction{.id = 1}}, {}}, .bans = {.num_bans = 6},
                     .timer = {.phase = "FINALIZATION"}, .trades = {RawSwap{.id = 1}},
                     .pick_order_swaps = {RawSwap{.id = 2}}, .position_swaps = {RawSwap{.id = 3}},
                     .bench_enabled = true, .bench_champions = {RawBenchChampion{.champion_id = 24}},
                     .allow_rerolling = true, .rerolls_remaining = 2, .allow_skin_selection = true});
}

TEST(ChampSelectRecords, EmptyFormsGiveTheZeroRecord) {
  // No field is required in these records. The types are listed by hand, so a record added to this
  // group is checked for it only once it is named here.
  testing::expect_zero_from_empty_forms<RawChampSelect, RawPlayer, RawAction, RawBans, RawTimer, RawSwap,
                                        RawBenchChampion, RawSkin, RawOwnership>();
}

TEST(ChampSelectRecords, ActionsKeepTheClientsGroups) {
  // The unfamiliar key "X" is passed over together with its nested null, and the fraction in the
  // timer is kept.
  auto session = json::read<RawChampSelect>(
      json_of(R"({"actions":[[],[{"id":1,"type":"ban"}]],"timer":{"adjustedTimeLeftInPhase":1.5},"X":{"y":null}})"));
  ASSERT_TRUE(session) << session.error().description;
  // The size is asserted first because the lines below index both groups.
  ASSERT_EQ(session->actions.size(), 2u);
  // An empty group is kept and not dropped, so the ban stays in group 1 instead of moving to group
  // 0.
  EXPECT_TRUE(session->actions[0].empty());
  EXPECT_EQ(session->actions[1], (std::vector<RawAction>{{.id = 1, .type = "ban"}}));
  EXPECT_EQ(session->timer.adjusted_time_left_in_phase, 1.5);
}

TEST(ChampSelectRecords, SkinsNestAtEveryDepth) {
  // Skin 1 holds skin 2, which holds skin 3, so the same reader has to work at each level. The
  // ownership comes in three forms: null on skin 2, an array on skin 3 and an empty object on skin
  // 4.
  auto skins = read_raw_list<RawSkin>(json_of(R"([
      {"id":1,"childSkins":[{"id":2,"ownership":null,"childSkins":[{"id":3,"ownership":[true],"colors":["#a"]}]}]},
      {"id":4,"ownership":{}}])"));
  ASSERT_TRUE(skins) << skins.error().description;
  const RawSkin deepest{.id = 3, .ownership = RawOwnership{.owned = true}, .colors = {"#a"}};
  // Null ownership equals a missing one, so skin 2 has none set. The empty object on skin 4 gives
  // an ownership that is present with its flag false, and the two must stay distinct.
  const std::vector<RawSkin> expected{
      {.id = 1, .child_skins = {{.id = 2, .child_skins = {deepest}}}},
      {.id = 4, .ownership = RawOwnership{}},
  };
  EXPECT_EQ(*skins, expected);
}

TEST(ChampSelectRecords, OneBadValueDeepInsideFailsTheWholeRead) {
  struct Case {
    const char* what;
    const char* json;
    const char* error;
  };
  // Each bad value sits behind good ones, so a reader that stopped at the first element or skipped
  // what it could not read would be caught. In the second case the first two groups are fine and
  // the fault is in the second action of the third group.
  const Case sessions[] = {
      {"a negative spell of the last player", R"({"myTeam":[{"cellId":0},{"cellId":1,"spell1Id":-1}]})",
       "invalid value: integer `-1`, expected u64"},
      {"a fraction in the third action group",
       R"({"actions":[[{"id":1}],[],[{"id":2},{"championId":1.5}]],"queueId":420})",
       "invalid type: floating point `1.5`, expected i32"},
      {"an object among the action groups", R"({"actions":[[],{"id":1}]})",
       "invalid type: map, expected a sequence"},
      {"a text among the bans", R"({"bans":{"theirTeamBans":[1,"2"]}})",
       "invalid type: string \"2\", expected i32"},
      {"null among the trades", R"({"trades":[{"id":1},null]})", "invalid type: null, expected struct RawSwap"},
  };
  // The outcome is the error text alone: the valid queueId 420 beside the bad action does not
  // rescue the session.
  for (const Case& c : sessions) EXPECT_EQ(outcome<RawChampSelect>(json_of(c.json)), c.error) << c.what;

  // The same rule for a list of skins: one bad colour two levels down fails the list, including
  // the good skin 1 before it. Null is accepted for a whole ownership but not for the flag inside
  // it.
  const Case carousels[] = {
      {"a number among a grandchild's colours",
       R"([{"id":1},{"childSkins":[{"childSkins":[{"colors":["#a",1]}]}]}])",
       "invalid type: integer `1`, expected a string"},
      {"null among child skins", R"([{"childSkins":[{},null]}])", "invalid type: null, expected struct RawSkin"},
      {"null ownership flag", R"([{"ownership":{"owned":null}}])", "invalid type: null, expected a boolean"},
      {"ownership given as a number", R"([{"ownership":5}])",
       "invalid type: integer `5`, expected struct RawOwnership"},
      {"an object in place of the list", R"({"id":1})", "invalid type: map, expected a sequence"},
  };
  for (const Case& c : carousels) EXPECT_EQ(outcome<std::vector<RawSkin>>(json_of(c.json)), c.error) << c.what;
}

}  // namespace
}  // namespace tarn::core
