// The gameflow, queue, matchmaking and invitation records: every field by key
// and by position, the zero record, and one bad value failing the whole read.
#include "core/raw/raw_gameflow.hpp"

#include <gtest/gtest.h>

#include "core/raw/raw.hpp"
#include "record_checks.hpp"

namespace tarn::core {
namespace {

using testing::expect_both_forms;
using testing::json_of;
using testing::outcome;

// Each call hands over the same record three ways: as an object, as an array and as the expected
// struct. In the array the position alone picks the field, so its order has to match the order in
// which the record lists its fields. Moving a field there breaks the array form while the object
// form still passes.
TEST(GameflowRecords, ReadEveryFieldByKeyAndByPosition) {
  expect_both_forms(R"({"id":420,"mapId":11,"gameMode":"CLASSIC"})", R"([420,11,"CLASSIC"])",
                    RawGameQueue{.id = 420, .map_id = 11, .game_mode = "CLASSIC"});
  // The outer array is the game data and the inner one its queue, so 420 lands in the queue's id.
  // An array may stop early, and the fields it doesn't reach keep their zero values.
  expect_both_forms(R"({"queue":{"id":420}})", R"([[420]])", RawGameData{.queue = {.id = 420}});
  // The 0 is a placeholder for the id: without it 12 would be read as the id and not as map_id.
  expect_both_forms(R"({"gameData":{"queue":{"mapId":12}}})", R"([[[0,12]]])",
                    RawGameflowSession{.game_data = {.queue = {.map_id = 12}}});

  expect_both_forms(
      R"({"id":420,"name":"Ranked Solo/Duo","description":"5v5 Ranked","mapId":11,"gameMode":"CLASSIC",
          "category":"PvP","isRanked":true,"queueAvailability":"Available","isVisible":true,"numPlayersPerTeam":5})",
      R"([420,"Ranked Solo/Duo","5v5 Ranked",11,"CLASSIC","PvP",true,"Available",true,5])",
      RawQueue{.id = 420, .name = "Ranked Solo/Duo", .description = "5v5 Ranked", .map_id = 11,
               .game_mode = "CLASSIC", .category = "PvP", .is_ranked = true, .queue_availability = "Available",
               .is_visible = true, .num_players_per_team = 5});

  expect_both_forms(R"({"penaltyTimeRemaining":12.5})", R"([12.5])", RawLowPriority{.penalty_time_remaining = 12.5});

  // The whole numbers 12 and 30 must read into floating-point fields just as 95.5 does.
  expect_both_forms(
      R"({"searchState":"Searching","timeInQueue":12,"estimatedQueueTime":95.5,"lowPriorityData":{"penaltyTimeRemaining":30}})",
      R"(["Searching",12,95.5,[30]])",
      RawSearch{.search_state = "Searching", .time_in_queue = 12.0, .estimated_queue_time = 95.5,
                .low_priority_data = {.penalty_time_remaining = 30.0}});

  expect_both_forms(R"({"state":"InProgress","playerResponse":"None","timer":3.5})", R"(["InProgress","None",3.5])",
                    RawReadyCheck{.state = "InProgress", .player_response = "None", .timer = 3.5});

  expect_both_forms(R"({"queueId":440,"gameMode":"CLASSIC"})", R"([440,"CLASSIC"])",
                    RawInviteGameConfig{.queue_id = 440, .game_mode = "CLASSIC"});

  // The sender id is 2^64 - 1, which fits neither a signed 64-bit field nor a double without loss.
  // The array form carries gameConfig as an object, so a record given by position may hold one
  // given by key.
  expect_both_forms(
      R"({"invitationId":"inv-1","fromSummonerId":18446744073709551615,"fromSummonerName":"Cid","state":"Pending",
          "canAcceptInvitation":true,"gameConfig":{"queueId":440}})",
      R"(["inv-1",18446744073709551615,"Cid","Pending",true,{"queueId":440}])",
      RawReceivedInvite{.invitation_id = "inv-1", .from_summoner_id = UINT64_MAX, .from_summoner_name = "Cid",
                        .state = "Pending", .can_accept_invitation = true, .game_config = {.queue_id = 440}});
}

TEST(GameflowRecords, EmptyFormsGiveTheZeroRecord) {
  testing::expect_zero_from_empty_forms<RawGameflowSession, RawGameData, RawGameQueue, RawQueue, RawSearch,
                                        RawLowPriority, RawReadyCheck, RawReceivedInvite, RawInviteGameConfig>();
  EXPECT_FALSE(json::read<RawQueue>(json_of("[]"))->is_visible);
}

TEST(GameflowRecords, QueuesReadWithAndWithoutVisibility) {
  // One list mixes both forms. The entry [5,"Normal","Draft"] fills id, name and description and
  // stops there. "MapId" differs in case from mapId, so it counts as an unknown key and its entry
  // equals the zero record.
  auto queues = read_raw_list<RawQueue>(
      json_of(R"([{"id":1},{"id":2,"isVisible":null},{"id":3,"isVisible":false},[5,"Normal","Draft"],{"MapId":9}])"));
  ASSERT_TRUE(queues) << queues.error().description;
  // Entries 1 and 2 leave is_visible unset, so an absent key and a null must read alike, while an
  // explicit false is kept.
  const std::vector<RawQueue> expected{
      {.id = 1}, {.id = 2}, {.id = 3, .is_visible = false}, {.id = 5, .name = "Normal", .description = "Draft"}, {}};
  EXPECT_EQ(*queues, expected);
}

TEST(GameflowRecords, OneBadValueDeepInsideFailsTheWholeRead) {
  // 420.5 is refused rather than cut to 420. The message names the value and the expected type but
  // not the path that led there.
  EXPECT_EQ(outcome<RawGameflowSession>(json_of(R"({"gameData":{"queue":{"id":420.5},"x":1}})")),
            "invalid type: floating point `420.5`, expected i32");
  EXPECT_EQ(outcome<RawSearch>(json_of(R"({"searchState":"Searching","lowPriorityData":{"penaltyTimeRemaining":"1"}})")),
            "invalid type: string \"1\", expected f64");
  // The good first queue is not returned on its own: the list comes back either complete or as an
  // error.
  EXPECT_EQ(outcome<std::vector<RawQueue>>(json_of(R"([{"id":420},{"id":440,"isVisible":"yes"}])")),
            "invalid type: string \"yes\", expected a boolean");
  // Unlike isVisible, gameMode does not take null, so a null there is an error and not an empty
  // string.
  EXPECT_EQ(outcome<std::vector<RawReceivedInvite>>(
                json_of(R"([{"invitationId":"a"},{"invitationId":"b","gameConfig":{"gameMode":null}}])")),
            "invalid type: null, expected a string");
}

}  // namespace
}  // namespace tarn::core
