// The lobby records: every field by key and by position, the zero record, and
// one bad value anywhere failing the whole lobby.
#include "core/raw/raw_lobby.hpp"

#include <gtest/gtest.h>

#include "core/raw/raw.hpp"
#include "record_checks.hpp"

namespace tarn::core {
namespace {

using testing::expect_both_forms;
using testing::json_of;
using testing::outcome;

TEST(LobbyRecords, ReadEveryFieldByKeyAndByPosition) {
  // The perks field is itself JSON text inside a string. Reading removes one level of escaping,
  // from {\"perkIds\":[8112]} to {"perkIds":[8112]}, and leaves the rest as text without parsing
  // it into a structure.
  expect_both_forms(
      R"({"championId":266,"skinId":266001,"positionPreference":"TOP","perks":"{\"perkIds\":[8112]}","spell1":4,"spell2":14})",
      R"([266,266001,"TOP","{\"perkIds\":[8112]}",4,14])",
      RawSlot{.champion_id = 266, .skin_id = 266001, .position_preference = "TOP",
              .perks = R"({"perkIds":[8112]})", .spell1 = 4, .spell2 = 14});

  // By position the member ends in [[1]]: the outer array is the list of slots, the inner one a
  // single slot whose first field, champion_id, is 1. Several neighbouring fields are booleans
  // that are all true here, so this check can't tell two of them apart if they trade places in the
  // array form.
  expect_both_forms(
      R"({"summonerId":11,"puuid":"p-1","gameName":"Ann","tagLine":"EUW","summonerName":"Ann#EUW",
          "summonerInternalName":"ann","isLeader":true,"isBot":true,"ready":true,
          "firstPositionPreference":"JUNGLE","secondPositionPreference":"MIDDLE","allowedInviteOthers":true,
          "allowedChangeActivity":true,"subteamIndex":2,"botUuid":"b-1","botChampionId":22,
          "botDifficulty":"MEDIUM","playerSlots":[{"championId":1}]})",
      R"([11,"p-1","Ann","EUW","Ann#EUW","ann",true,true,true,"JUNGLE","MIDDLE",true,true,2,"b-1",22,"MEDIUM",[[1]]])",
      RawMember{.summoner_id = 11, .puuid = "p-1", .game_name = "Ann", .tag_line = "EUW",
                .summoner_name = "Ann#EUW", .summoner_internal_name = "ann", .is_leader = true, .is_bot = true,
                .ready = true, .first_position_preference = "JUNGLE", .second_position_preference = "MIDDLE",
                .allowed_invite_others = true, .allowed_change_activity = true, .subteam_index = 2,
                .bot_uuid = "b-1", .bot_champion_id = 22, .bot_difficulty = "MEDIUM",
                .player_slots = {RawSlot{.champion_id = 1}}});

  // Both teams and the spectators are lists of the same member type. Their summoner ids 1, 2 and 3
  // differ so that a mix-up between the three lists shows. In [[1]] the inner array is one member,
  // read by position from summoner_id on.
  expect_both_forms(
      R"({"queueId":420,"mapId":11,"gameMode":"CLASSIC","isCustom":true,"showPositionSelector":true,
          "showQuickPlaySlotSelection":true,"maxLobbySize":10,"maxTeamSize":5,"customLobbyName":"Inhouse",
          "customTeam100":[{"summonerId":1}],"customTeam200":[{"summonerId":2}],
          "customSpectators":[{"summonerId":3}],"customSpectatorPolicy":"AllAllowed"})",
      R"([420,11,"CLASSIC",true,true,true,10,5,"Inhouse",[[1]],[[2]],[[3]],"AllAllowed"])",
      RawGameConfig{.queue_id = 420, .map_id = 11, .game_mode = "CLASSIC", .is_custom = true,
                    .show_position_selector = true, .show_quick_play_slot_selection = true, .max_lobby_size = 10,
                    .max_team_size = 5, .custom_lobby_name = "Inhouse",
                    .custom_team100 = {RawMember{.summoner_id = 1}}, .custom_team200 = {RawMember{.summoner_id = 2}},
                    .custom_spectators = {RawMember{.summoner_id = 3}}, .custom_spectator_policy = "AllAllowed"});

  expect_both_forms(R"({"toPuuid":"p-9","toSummonerId":99,"toSummonerName":"Bob","state":"Pending"})",
                    R"(["p-9",99,"Bob","Pending"])",
                    RawInvitation{.to_puuid = "p-9", .to_summoner_id = 99, .to_summoner_name = "Bob", .state = "Pending"});

  expect_both_forms(R"({"restrictionCode":"QueueDisabled"})", R"(["QueueDisabled"])",
                    RawRestriction{.restriction_code = "QueueDisabled"});

  // Here active comes before id, unlike in records that start with their id, so the array must
  // begin with the boolean.
  expect_both_forms(R"({"active":true,"id":22,"botDifficulties":["EASY","MEDIUM"]})", R"([true,22,["EASY","MEDIUM"]])",
                    RawBotChampion{.active = true, .id = 22, .bot_difficulties = {"EASY", "MEDIUM"}});

  // The outer array is read by position while the records inside it are objects. The form is
  // chosen for each record by the JSON it meets, not once for the whole lobby.
  expect_both_forms(
      R"({"canStartActivity":true,"gameConfig":{"queueId":420},"localMember":{"summonerId":11},
          "members":[{"summonerId":11},{"summonerId":12}],"invitations":[{"toSummonerId":99}],
          "multiUserChatId":"lobby-chat","restrictions":[{"restrictionCode":"X"}],"scarcePositions":["SUPPORT"],
          "partyType":"open"})",
      R"([true,{"queueId":420},{"summonerId":11},[{"summonerId":11},{"summonerId":12}],[{"toSummonerId":99}],
          "lobby-chat",[{"restrictionCode":"X"}],["SUPPORT"],"open"])",
      RawLobby{.can_start_activity = true, .game_config = {.queue_id = 420}, .local_member = {.summoner_id = 11},
               .members = {RawMember{.summoner_id = 11}, RawMember{.summoner_id = 12}},
               .invitations = {RawInvitation{.to_summoner_id = 99}}, .multi_user_chat_id = "lobby-chat",
               .restrictions = {RawRestriction{.restriction_code = "X"}}, .scarce_positions = {"SUPPORT"},
               .party_type = "open"});
}

TEST(LobbyRecords, EmptyFormsGiveTheZeroRecord) {
  testing::expect_zero_from_empty_forms<RawLobby, RawGameConfig, RawMember, RawSlot, RawInvitation, RawRestriction,
                                        RawBotChampion>();
  // The zero lobby's nested records are zero too, optional fields none.
  auto lobby = json::read<RawLobby>(json_of("{}"));
  // Stops the test here on failure, because the lines below look inside the result.
  ASSERT_TRUE(lobby);
  // For an optional field this checks that no value is held. An empty string stored in it would
  // fail the check.
  EXPECT_FALSE(lobby->local_member.summoner_internal_name);
  EXPECT_FALSE(lobby->local_member.subteam_index);
  EXPECT_TRUE(lobby->game_config.custom_team100.empty());
}

TEST(LobbyRecords, OptionalFieldsTakeNullOrAbsenceAsNone) {
  // Two optional fields are given as null and botUuid is left out entirely, and all three must end
  // up without a value. The keys that do hold values are read as usual beside them.
  auto member = json::read<RawMember>(
      json_of(R"({"puuid":"p","summonerInternalName":null,"subteamIndex":null,"botChampionId":-1})"));
  ASSERT_TRUE(member) << member.error().description;
  EXPECT_FALSE(member->summoner_internal_name);
  EXPECT_FALSE(member->subteam_index);
  EXPECT_FALSE(member->bot_uuid);
  // The champion id is signed, so -1 comes through as it is and doesn't turn into "no value" or an
  // error.
  EXPECT_EQ(member->bot_champion_id, -1);
  EXPECT_EQ(member->puuid, "p");
}

TEST(LobbyRecords, WideIntegersAndForeignKeysReadAsTheClientWroteThem) {
  // The input joins several edge cases: a key in the wrong case, an unknown key holding nested
  // data, an unknown key holding null, and members in both forms. None of the unknown content may
  // fail the read, even though a null in a known string field would.
  auto lobby = json::read<RawLobby>(json_of(R"({
      "gameConfig":{"QueueId":420,"maxLobbySize":4294967295,"extra":{"deep":[null]}},
      "members":[[1,"p"],{"playerSlots":[{"spell1":4294967297,"spell2":18446744073709551615}]}],
      "unknown":null})"));
  ASSERT_TRUE(lobby) << lobby.error().description;
  EXPECT_EQ(lobby->game_config.queue_id, 0) << "a key in another case is skipped";
  // 4294967295 is 2^32 - 1, the largest unsigned 32-bit value. A signed 32-bit field could not
  // hold it.
  EXPECT_EQ(lobby->game_config.max_lobby_size, 4294967295u);
  // The size is asserted before the entries are indexed, since a shorter list would make the
  // accesses below undefined behaviour.
  ASSERT_EQ(lobby->members.size(), 2u);
  EXPECT_EQ(lobby->members[0].summoner_id, 1u);
  EXPECT_EQ(lobby->members[0].puuid, "p");
  ASSERT_EQ(lobby->members[1].player_slots.size(), 1u);
  // 4294967297 is 2^32 + 1. If the spell were cut to 32 bits it would read as 1, so this shows
  // that the full 64 bits are kept.
  EXPECT_EQ(lobby->members[1].player_slots[0].spell1, 4294967297u);
  EXPECT_EQ(lobby->members[1].player_slots[0].spell2, UINT64_MAX);
}

TEST(LobbyRecords, OneBadValueDeepInsideFailsTheWholeLobby) {
  // The bad value sits in the second slot of the second member, after a good member and a good
  // slot. Everything read before it is discarded with the error.
  const char* lobby = R"({"canStartActivity":true,"multiUserChatId":"c","members":[
      {"puuid":"a","playerSlots":[{"spell1":4}]},
      {"puuid":"b","playerSlots":[{"spell1":4},{"championId":1,"spell1":"4"}]}]})";
  // The spell is the text "4", not the number 4. Strings holding digits are not converted.
  EXPECT_EQ(outcome<RawLobby>(json_of(lobby)), "invalid type: string \"4\", expected u64");

  // This takes another way down, through the game config and a custom team, to show that members
  // fail the lobby there just as they do in the members list.
  const char* custom = R"({"gameConfig":{"customTeam200":[{"puuid":"a"},{"isBot":true,"botChampionId":1.5}]}})";
  EXPECT_EQ(outcome<RawLobby>(json_of(custom)), "invalid type: floating point `1.5`, expected i32");

  // The first bot is given by position and is fine. The second has a null among its difficulties:
  // the elements of a string list must be strings, and a null is neither skipped nor read as
  // empty.
  EXPECT_EQ(outcome<std::vector<RawBotChampion>>(json_of(R"([[true,1,["EASY"]],{"botDifficulties":["A",null]}])")),
            "invalid type: null, expected a string");
}

TEST(LobbyRecords, AvailableBotsReadByPosition) {
  // [true] fills only active and {"id":3} only id. The comparison with whole records below also
  // checks that everything else stayed zero.
  auto bots = read_raw_list<RawBotChampion>(json_of(R"([[true],{"id":3}])"));
  ASSERT_TRUE(bots) << bots.error().description;
  EXPECT_EQ(*bots, (std::vector<RawBotChampion>{{.active = true}, {.id = 3}}));
}

}  // namespace
}  // namespace tarn::core
