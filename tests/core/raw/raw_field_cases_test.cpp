// What each field of the League client's records accepts and refuses, with
// the exact error texts, across all record groups.
#include <gtest/gtest.h>

#include "core/raw/raw.hpp"
#include "record_checks.hpp"

namespace tarn::core {
namespace {

using testing::outcome;

// One row of the table below. field_case fills it by position, and the json and expected fields
// share a type, so swapping those two here would still compile while mixing up input and result in
// every row. The pointers own nothing; the rows pass string literals, which live as long as the
// program.
struct FieldCase {
  // Only a label for the failure message. For the rows that read a whole list it is a description
  // such as "available bots" instead of a type name.
  const char* record;
  // A plain function pointer lets rows for different records share one array: outcome has the same
  // signature for each type it is instantiated with and turns the result into text. The loop can
  // then call every row alike without knowing the record.
  std::string (*read)(const json::Value&);
  // Parsed only when the row is run. Error texts show the parsed number, not its spelling: 4.2e2
  // is reported as `420.0` and 1e3 as `1000.0`. Both are refused for integer fields although their
  // values are whole.
  const char* json;
  // "read" says only that the value was accepted; the resulting fields are not compared. Such a
  // row can still prove a point: {"QueueId":"x","CellId":null} reads because keys match by exact
  // case, so both are unfamiliar and their bad values are never checked against a field.
  const char* expected;  // "read", or the error's text
};

// T appears in no parameter, so it cannot be deduced and each call must name it. The label beside
// it is written by hand and nothing ties the two together: a row copied for another record needs
// both changed, or its failure message names the wrong one.
template <class T>
FieldCase field_case(const char* record, const char* json, const char* expected) {
  return {record, outcome<T>, json, expected};
}

// Two kinds of refusal are told apart. "Invalid type" means the wrong kind of JSON value, as with
// the text "420" for an i32. "Invalid value" means the right kind outside the range: 2147483648 is
// one above the highest i32, and -1 is below any unsigned one. Null is refused by plain fields and
// accepted by optional ones, here botDifficulty, botUuid and a skin's ownership. A missing key is
// no error, so a row can hold just the field it is about.
TEST(RecordFields, AcceptWhatTheirTypeTakesAndNameWhatTheyRefuse) {
  // Some rows carry more than one odd value, and the text shows which was refused. In
  // {"cellId":-1,"summonerId":-1} the cell id may be negative, so the u64 error is the summoner's.
  // In {"type":1,"body":2} both are wrong and "body" sorts first, so `2` is reported. In array
  // form the position picks the field: in [7,8] the 8 lands on a text field. An array longer than
  // the record is refused with its full length, so four elements for the three fields of
  // RawBotChampion give "invalid length 4".
  const FieldCase cases[] = {
      // Lobby.
      field_case<RawLobby>("RawLobby", R"({"gameConfig":null})", "invalid type: null, expected struct RawGameConfig"),
      field_case<RawLobby>("RawLobby", R"({"localMember":"me"})",
                           "invalid type: string \"me\", expected struct RawMember"),
      field_case<RawLobby>("RawLobby", R"({"members":[{"puuid":null}]})", "invalid type: null, expected a string"),
      field_case<RawLobby>("RawLobby", R"({"members":[null]})", "invalid type: null, expected struct RawMember"),
      field_case<RawLobby>("RawLobby", R"({"multiUserChatId":null})", "invalid type: null, expected a string"),
      field_case<RawLobby>("RawLobby", R"({"scarcePositions":"TOP"})",
                           "invalid type: string \"TOP\", expected a sequence"),
      field_case<RawLobby>("RawLobby", "5", "invalid type: integer `5`, expected struct RawLobby"),
      field_case<RawMember>("RawMember", R"({"firstPositionPreference":5})",
                            "invalid type: integer `5`, expected a string"),
      field_case<RawMember>("RawMember", R"({"subteamIndex":1.5})",
                            "invalid type: floating point `1.5`, expected i32"),
      field_case<RawMember>("RawMember", R"({"botDifficulty":null,"botUuid":null})", "read"),
      field_case<RawMember>("RawMember", R"({"isBot":"false"})", "invalid type: string \"false\", expected a boolean"),
      field_case<RawGameConfig>("RawGameConfig", R"({"maxLobbySize":4294967295})", "read"),
      field_case<RawGameConfig>("RawGameConfig", R"({"maxLobbySize":-1})", "invalid value: integer `-1`, expected u32"),
      field_case<RawGameConfig>("RawGameConfig", R"({"queueId":"420"})", "invalid type: string \"420\", expected i32"),
      field_case<RawGameConfig>("RawGameConfig", R"({"queueId":2147483648})",
                                "invalid value: integer `2147483648`, expected i32"),
      field_case<RawSlot>("RawSlot", R"({"championId":2147483648})",
                          "invalid value: integer `2147483648`, expected i32"),
      field_case<RawSlot>("RawSlot", R"({"perks":{"perkIds":[]}})", "invalid type: map, expected a string"),
      field_case<RawSlot>("RawSlot", R"({"perks":[]})", "invalid type: sequence, expected a string"),
      field_case<RawSlot>("RawSlot", R"({"spell1":"4"})", "invalid type: string \"4\", expected u64"),
      field_case<RawInvitation>("RawInvitation", R"({"toSummonerId":true})",
                                "invalid type: boolean `true`, expected u64"),
      field_case<RawRestriction>("RawRestriction", "null", "invalid type: null, expected struct RawRestriction"),
      field_case<RawBotChampion>("RawBotChampion", "[true,1,[],5]",
                                 "invalid length 4, expected fewer elements in array"),
      field_case<std::vector<RawBotChampion>>("available bots", R"({"active":true})",
                                              "invalid type: map, expected a sequence"),

      // Champion select.
      field_case<RawChampSelect>("RawChampSelect", R"({"timer":null})", "invalid type: null, expected struct RawTimer"),
      field_case<RawChampSelect>("RawChampSelect", R"({"bans":null})", "invalid type: null, expected struct RawBans"),
      field_case<RawChampSelect>("RawChampSelect", R"({"queueId":420.0})",
                                 "invalid type: floating point `420.0`, expected i32"),
      field_case<RawChampSelect>("RawChampSelect", R"({"rerollsRemaining":-1})",
                                 "invalid value: integer `-1`, expected u32"),
      field_case<RawChampSelect>("RawChampSelect", R"({"localPlayerCellId":9223372036854775808})",
                                 "invalid value: integer `9223372036854775808`, expected i64"),
      field_case<RawChampSelect>("RawChampSelect", R"({"actions":[null]})", "invalid type: null, expected a sequence"),
      // Of two bad keys the one first in byte order is reported, whatever the declared order.
      field_case<RawChampSelect>("RawChampSelect", R"({"queueId":"x","bans":null})",
                                 "invalid type: null, expected struct RawBans"),
      field_case<RawChampSelect>("RawChampSelect", R"({"QueueId":"x","CellId":null})", "read"),
      field_case<RawBans>("RawBans", R"({"numBans":4294967295})", "read"),
      field_case<RawBans>("RawBans", R"({"numBans":4294967296})", "invalid value: integer `4294967296`, expected u32"),
      field_case<RawBans>("RawBans", "[[1],[2],3,4]", "invalid length 4, expected fewer elements in array"),
      field_case<RawTimer>("RawTimer", R"({"adjustedTimeLeftInPhase":"29893"})",
                           "invalid type: string \"29893\", expected f64"),
      field_case<RawTimer>("RawTimer", R"({"adjustedTimeLeftInPhase":null})", "invalid type: null, expected f64"),
      field_case<RawPlayer>("RawPlayer", R"({"spell1Id":4294967297})", "read"),
      field_case<RawPlayer>("RawPlayer", R"({"championId":2147483648})",
                            "invalid value: integer `2147483648`, expected i32"),
      field_case<RawPlayer>("RawPlayer", R"({"cellId":-1,"summonerId":-1})",
                            "invalid value: integer `-1`, expected u64"),
      field_case<RawAction>("RawAction", R"({"completed":1})", "invalid type: integer `1`, expected a boolean"),
      field_case<RawSwap>("RawSwap", R"({"state":5})", "invalid type: integer `5`, expected a string"),
      field_case<RawBenchChampion>("RawBenchChampion", R"({"championId":-2147483649})",
                                   "invalid value: integer `-2147483649`, expected i32"),
      field_case<RawSkin>("RawSkin", R"({"ownership":null})", "read"),
      field_case<RawSkin>("RawSkin", R"({"ownership":true})", "invalid type: boolean `true`, expected struct RawOwnership"),
      field_case<RawSkin>("RawSkin", R"({"childSkins":{}})", "invalid type: map, expected a sequence"),

      // Gameflow, queues, matchmaking, invitations.
      field_case<RawGameflowSession>("RawGameflowSession", R"({"gameData":null})",
                                     "invalid type: null, expected struct RawGameData"),
      field_case<RawGameflowSession>("RawGameflowSession", R"({"gameData":{"queue":null}})",
                                     "invalid type: null, expected struct RawGameQueue"),
      field_case<RawGameflowSession>("RawGameflowSession", R"({"gameData":{}})", "read"),
      field_case<RawQueue>("RawQueue", R"({"id":4.2e2})", "invalid type: floating point `420.0`, expected i32"),
      field_case<RawQueue>("RawQueue", R"({"isVisible":"yes"})", "invalid type: string \"yes\", expected a boolean"),
      field_case<RawQueue>("RawQueue", R"({"numPlayersPerTeam":4294967295})", "read"),
      field_case<RawQueue>("RawQueue", R"({"numPlayersPerTeam":4294967296})",
                           "invalid value: integer `4294967296`, expected u32"),
      field_case<RawQueue>("RawQueue", R"({"numPlayersPerTeam":-1})", "invalid value: integer `-1`, expected u32"),
      field_case<RawQueue>("RawQueue", R"([5,"a","b",11,"CLASSIC","PvP",true,"Available",null,5,0])",
                           "invalid length 11, expected fewer elements in array"),
      field_case<RawSearch>("RawSearch", R"({"lowPriorityData":null})",
                            "invalid type: null, expected struct RawLowPriority"),
      field_case<RawSearch>("RawSearch", R"({"timeInQueue":null})", "invalid type: null, expected f64"),
      field_case<RawSearch>("RawSearch", R"({"timeInQueue":"12"})", "invalid type: string \"12\", expected f64"),
      field_case<RawReadyCheck>("RawReadyCheck", R"({"timer":[]})", "invalid type: sequence, expected f64"),
      field_case<RawReceivedInvite>("RawReceivedInvite", R"({"fromSummonerId":18446744073709551615})", "read"),
      field_case<RawReceivedInvite>("RawReceivedInvite", R"({"fromSummonerId":-1})",
                                    "invalid value: integer `-1`, expected u64"),
      field_case<RawReceivedInvite>("RawReceivedInvite", R"({"gameConfig":[1.5]})",
                                    "invalid type: floating point `1.5`, expected i32"),
      field_case<std::vector<RawReceivedInvite>>("received invitations", R"({})",
                                                 "invalid type: map, expected a sequence"),

      // Runes, champions, chat, look-ups.
      field_case<RawRunePage>("RawRunePage", R"({"name":null})", "invalid type: null, expected a string"),
      field_case<RawRunePage>("RawRunePage", R"({"selectedPerkIds":null})", "invalid type: null, expected a sequence"),
      field_case<RawRunePage>("RawRunePage", R"({"id":9223372036854775807,"subStyleId":-9223372036854775808})",
                              "read"),
      field_case<RawRunePage>("RawRunePage", R"({"id":9223372036854775808})",
                              "invalid value: integer `9223372036854775808`, expected i64"),
      field_case<RawRunePage>("RawRunePage", "[7,8]", "invalid type: integer `8`, expected a string"),
      field_case<RawRunePage>("RawRunePage", R"([7,"a",1,2,[],true,null])",
                              "invalid length 7, expected fewer elements in array"),
      field_case<RawOwnedChampion>("RawOwnedChampion", R"({"ownership":null})",
                                   "invalid type: null, expected struct RawChampionOwnership"),
      field_case<RawOwnedChampion>("RawOwnedChampion", R"({"ownership":"owned"})",
                                   "invalid type: string \"owned\", expected struct RawChampionOwnership"),
      field_case<RawChampionOwnership>("RawChampionOwnership", R"({"xboxGPReward":null})",
                                       "invalid type: null, expected a boolean"),
      field_case<RawMessage>("RawMessage", R"({"fromSummonerId":-1})", "invalid value: integer `-1`, expected u64"),
      field_case<RawMessage>("RawMessage", R"({"fromSummonerId":"11"})", "invalid type: string \"11\", expected u64"),
      field_case<RawMessage>("RawMessage", R"({"type":1,"body":2})", "invalid type: integer `2`, expected a string"),
      field_case<RawFriend>("RawFriend", R"({"GameName":"Bo","gameNAME":5,"note":{"a":[null]}})", "read"),
      field_case<RawFriend>("RawFriend", R"({"summonerId":1e3})", "invalid type: floating point `1000.0`, expected u64"),
      field_case<RawSummoner>("RawSummoner", R"({"tagLine":null})", "invalid type: null, expected a string"),
      field_case<RegionLocale>("RegionLocale", R"({"locale":5})", "invalid type: integer `5`, expected a string"),
      field_case<RegionLocale>("RegionLocale", R"(["en_GB",null,"x"])",
                               "invalid length 3, expected fewer elements in array"),
      field_case<RegionLocale>("RegionLocale", R"([5])", "invalid type: integer `5`, expected a string"),
      field_case<RegionLocale>("RegionLocale", "null", "invalid type: null, expected struct RegionLocale"),
      field_case<Summoner>("Summoner", R"({"summonerId":-1})", "invalid value: integer `-1`, expected u64"),
      field_case<Summoner>("Summoner", R"({"summonerId":null})", "invalid type: null, expected u64"),
      field_case<Alias>("Alias", R"({"puuid":5})", "invalid type: integer `5`, expected a string"),
      field_case<Alias>("Alias", R"("p-1")", "invalid type: string \"p-1\", expected struct Alias"),
  };
  // Rows are independent, and a mismatch is recorded without stopping the loop, so one run lists
  // every row that a change in the readers has altered. Rows at the edge of a range come in pairs
  // where both sides matter: numBans takes 4294967295, the highest u32, and refuses 4294967296.
  for (const FieldCase& c : cases) {
    // The reader returns a std::string, so this compares characters and not pointers, and the
    // whole error text must match. A reworded message in the JSON layer therefore fails many rows
    // at once. The label and the JSON are printed because the rows have no names of their own and
    // the line number is the same for all.
    EXPECT_EQ(c.read(testing::json_of(c.json)), c.expected) << c.record << " " << c.json;
  }
}

}  // namespace
}  // namespace tarn::core
