// The JSON of each part of sample_state() (sample_state.hpp), byte for byte
// as a device receives it: for the view's JSON tests and the device
// protocol's snapshot tests.
#pragma once

#include <string>

namespace tarn::testing::sample_json {

// The texts are compared byte for byte, so the order of keys and the lack of spaces count. Within
// a source file these strings are initialized in the order they are written, so the member strings
// must stay above kLobby, which joins them.
inline const std::string kMember0 =
    R"({"summoner_id":2345678900,"puuid":"puuid-2345678900","name":"Player0#EUW","is_local":true,"is_leader":true,)"
    R"("is_bot":false,"ready":true,"first_position":"middle","second_position":"jungle","can_invite":true,)"
    R"("subteam":0,"bot":null})";
// The id is 2^53 + 1 and must keep its last digit 3, both as a number and inside the puuid.
inline const std::string kMember1 =
    R"({"summoner_id":9007199254740993,"puuid":"puuid-9007199254740993","name":"Far","is_local":false,)"
    R"("is_leader":false,"is_bot":false,"ready":true,"first_position":"middle","second_position":"jungle",)"
    R"("can_invite":true,"subteam":0,"bot":null})";
// A bot's puuid and name are empty strings and not null, while its "bot" key holds an object where
// the other members have null.
inline const std::string kBotMember =
    R"({"summoner_id":0,"puuid":"","name":"","is_local":false,"is_leader":false,"is_bot":true,"ready":true,)"
    R"("first_position":"middle","second_position":"jungle","can_invite":true,"subteam":2,)"
    R"("bot":{"uuid":"bot-uuid-1","internal_name":"Ahri_bot","champion_id":103,"difficulty":"MEDIUM"}})";

// The client's three strings stand directly beside the status word, not in an object of their own.
inline const std::string kConnection =
    R"({"status":"connected","locale":"en_GB","region":"EUW","game_version":"14.11.589.9418"})";
inline const std::string kQueues =
    R"([{"id":420,"name":"Ranked Solo/Duo","map_id":11,"game_mode":"CLASSIC","category":"PvP","is_ranked":true,)"
    R"("players_per_team":5},{"id":450,"name":"ARAM","map_id":12,"game_mode":"ARAM","category":"PvP",)"
    R"("is_ranked":false,"players_per_team":5}])";
// kMember0 goes in twice, among the members and again in team_one, because sample_state() copies
// its first member into the custom lobby. An edit to kMember0 therefore reaches both places.
inline const std::string kLobby =
    R"({"queue_id":3100,"map_id":11,"game_mode":"PRACTICETOOL","is_custom":true,"show_positions":false,)"
    R"("can_start":true,"max_size":10,"members":[)" +
    kMember0 + "," + kMember1 + "," + kBotMember +
    R"(],"quick_play":false,"my_slots":[{"champion_id":103,"skin_id":103001,"position":"middle","spell1":4,)"
    R"("spell2":14,"perks":"8112,8126"}],"invitations":[{"puuid":"puuid-77","summoner_id":77,"name":"",)"
    R"("state":"declined"}],"can_invite":true,"restrictions":["QUEUE_DODGER"],)"
    R"("scarce_positions":["jungle","utility"],"party_type":"open","is_leader":true,"can_change_queue":true,)"
    R"("custom":{"name":"Tarn's game","team_one":[)" +
    kMember0 +
    R"(],"team_two":[],"spectators":[],"spectator_policy":"AllAllowed","team_size":5,)"
    R"("bots":[{"champion_id":103,"difficulties":["EASY","MEDIUM"]}]}})";
// Whole seconds keep their fraction: 60.0 and 0.0, not 60 and 0.
inline const std::string kSearch = R"({"time_in_queue_s":12.5,"estimated_s":60.0,"penalty_s":0.0})";
inline const std::string kReadyCheck = R"({"response":"accepted","elapsed_s":3.25})";

// The expected text of sample_player(cell, true, local). Cell 1 gives summoner 2345678901, name
// Player1#EUW, champion 101 and skin (100 + 1) * 1000 + 3 = 101003. The literal 2345678900 is too
// large for a 32-bit int, so the compiler gives it a wider type and the sum does not overflow.
inline std::string ally_json(int cell, bool local) {
  return R"({"cell_id":)" + std::to_string(cell) + R"(,"summoner_id":)" + std::to_string(2345678900 + cell) +
         R"(,"name":"Player)" + std::to_string(cell) + R"(#EUW","champion_id":)" + std::to_string(100 + cell) +
         R"(,"pick_intent":0,"assigned_position":"middle","spell1":4,"spell2":14,"skin_id":)" +
         std::to_string((100 + cell) * 1000 + 3) + R"(,"is_local":)" + (local ? "true" : "false") +
         R"(,"activity":")" + (local ? "picking" : "done") + R"("})";
}

// The expected text of sample_player(cell, false, false): the cell number is the one part that
// varies. The name is null here, where an ally has a string.
inline std::string enemy_json(int cell) {
  return R"({"cell_id":)" + std::to_string(cell) +
         R"(,"summoner_id":0,"name":null,"champion_id":0,"pick_intent":-1,"assigned_position":"unselected",)"
         R"("spell1":4,"spell2":14,"skin_id":0,"is_local":false,"activity":"done"})";
}

// Written for 2 players per team: cells 0 and 1 are allies, with 0 the local player, and cells 2
// and 3 are opponents. A test that calls sample_state() with another count cannot compare with
// this text. The two functions it calls must be declared above it.
inline const std::string kChampSelect =
    R"({"queue_id":3100,"game_mode":"CLASSIC","is_custom":true,"phase":"ban_pick","time_left_ms":29893,)"
    R"("local_cell":0,"my_team":[)" +
    ally_json(0, true) + "," + ally_json(1, false) + R"(],"their_team":[)" + enemy_json(2) + "," + enemy_json(3) +
    R"(],"bans":{"my_team":[201,202],"their_team":[206],"num_bans":6},)"
    R"("current_action":{"id":7,"kind":"pick","champion_id":0,"in_progress":true},)"
    R"("pickable":[1,22,51,103],"bannable":[1,22],"disabled":[-1],)"
    R"("trades":[{"id":1,"cell_id":1,"state":"available"}],)"
    R"("pick_order_swaps":[{"id":11,"cell_id":1,"state":"invalid"}],)"
    R"("position_swaps":[{"id":21,"cell_id":1,"state":"received"}],)"
    R"("bench":{"champions":[89,412],"rerolls_remaining":null},"allow_skin_selection":true,)"
    R"("skins":[{"id":103000,"name":"Ahri","chromas":[]},{"id":103001,"name":"Dynasty Ahri",)"
    R"("chromas":[{"id":103010,"name":"Ruby","colors":["#E0115F","#9B111E"]}]}]})";
// current_id names the one page in the list, 55.
inline const std::string kRunes =
    R"({"current_id":55,"pages":[{"id":55,"name":"Mid","primary_style":8100,"sub_style":8300,)"
    R"("perks":[8112,8126],"editable":true}]})";
inline const std::string kGame = R"({"queue_id":3100,"map_id":11,"game_mode":"CLASSIC","game_time_s":754.25})";
// In a raw string the backslash stays as written, so \" here is two characters, the JSON escape of
// the quote in the message body. The system message keeps sender id 0 and an empty "from"; neither
// becomes null.
inline const std::string kChat =
    R"({"status":"connected","room":{"id":"lobby-1@champ-select.pvp.net","messages":[)"
    R"({"id":"m1","sender_id":2345678900,"from":"Player0#EUW","is_local":true,"system":false,)"
    R"("body":"hi \"all\"","timestamp":"2024-06-10T12:00:00.000Z"},)"
    R"({"id":"m2","sender_id":0,"from":"","is_local":false,"system":true,"body":"joined_room",)"
    R"("timestamp":"2024-06-10T12:00:01.000Z"}]}})";
inline const std::string kFriends =
    R"([{"puuid":"puuid-88","summoner_id":88,"name":"Bea#NA1","availability":"away","playing_league":true}])";
// A bare array of champion ids, without an enclosing object.
inline const std::string kPlayable = "[1,22,103]";
// Invitations the player received, from state.invites; those sent from the lobby are in kLobby
// under "invitations".
inline const std::string kInvites =
    R"([{"id":"inv-1","from_summoner_id":99,"from":"Cy#KR","queue_id":450,"game_mode":"ARAM",)"
    R"("can_accept":true}])";

}  // namespace tarn::testing::sample_json
