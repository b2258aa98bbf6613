// The rune, champion, chat and summoner records: every field by key and by
// position, the zero record, the region-locale's strict array form, and one
// bad value failing the whole read.
#include "core/raw/raw_runes_chat.hpp"

#include <gtest/gtest.h>

#include "core/raw/raw.hpp"
#include "record_checks.hpp"

namespace tarn::core {
namespace {

using testing::expect_both_forms;
using testing::json_of;
using testing::outcome;

TEST(RunesChatRecords, ReadEveryFieldByKeyAndByPosition) {
  // The negative page id and the -1 among the runes show that both fields are signed. The runes
  // are read as 64-bit integers.
  expect_both_forms(
      R"({"id":-5,"name":"Conqueror","primaryStyleId":8000,"subStyleId":8400,"selectedPerkIds":[8010,-1],"isEditable":true})",
      R"([-5,"Conqueror",8000,8400,[8010,-1],true])",
      RawRunePage{.id = -5, .name = "Conqueror", .primary_style_id = 8000, .sub_style_id = 8400,
                  .selected_perk_ids = {8010, -1}, .is_editable = true});

  expect_both_forms(R"({"rented":true})", R"([true])", RawRental{.rented = true});
  // The key is xboxGPReward with GP in capitals. Keys match by exact case, so a spelling derived
  // mechanically from xbox_gp_reward, such as xboxGpReward, would be skipped as unknown and leave
  // the flag false without an error.
  expect_both_forms(R"({"owned":true,"loyaltyReward":true,"xboxGPReward":true,"rental":{"rented":true}})",
                    R"([true,true,true,[true]])",
                    RawChampionOwnership{.owned = true, .loyalty_reward = true, .xbox_gp_reward = true,
                                         .rental = {.rented = true}});
  // The inner [true] sets owned alone. The other flags and the rental after it keep their zero
  // values.
  expect_both_forms(R"({"id":266,"freeToPlay":true,"ownership":{"owned":true}})", R"([266,true,[true]])",
                    RawOwnedChampion{.id = 266, .free_to_play = true, .ownership = {.owned = true}});

  expect_both_forms(R"({"sessionState":"loaded"})", R"(["loaded"])", RawChatSession{.session_state = "loaded"});
  expect_both_forms(R"({"id":"abc@champ-select.pvp.net"})", R"(["abc@champ-select.pvp.net"])",
                    RawConversation{.id = "abc@champ-select.pvp.net"});
  // The timestamp stays the text that was sent; it is not parsed into a time.
  expect_both_forms(
      R"({"id":"m1","type":"groupchat","fromSummonerId":11,"fromPuuid":"p-1","body":"hi","timestamp":"2024-01-01T00:00:00.000Z"})",
      R"(["m1","groupchat",11,"p-1","hi","2024-01-01T00:00:00.000Z"])",
      RawMessage{.id = "m1", .type = "groupchat", .from_summoner_id = 11, .from_puuid = "p-1", .body = "hi",
                 .timestamp = "2024-01-01T00:00:00.000Z"});
  expect_both_forms(
      R"({"puuid":"p-2","summonerId":12,"gameName":"Bo","gameTag":"NA1","availability":"chat","product":"league_of_legends"})",
      R"(["p-2",12,"Bo","NA1","chat","league_of_legends"])",
      RawFriend{.puuid = "p-2", .summoner_id = 12, .game_name = "Bo", .game_tag = "NA1", .availability = "chat",
                .product = "league_of_legends"});

  expect_both_forms(R"({"gameName":"Ann","tagLine":"EUW"})", R"(["Ann","EUW"])",
                    RawSummoner{.game_name = "Ann", .tag_line = "EUW"});
  expect_both_forms(R"({"locale":"en_GB","region":"EUW"})", R"(["en_GB","EUW"])",
                    RegionLocale{.locale = "en_GB", .region = "EUW"});
  // 2^64 - 1 has no exact double, so the id has to stay an integer all the way from the JSON text
  // to the record.
  expect_both_forms(R"({"summonerId":18446744073709551615})", R"([18446744073709551615])",
                    Summoner{.summoner_id = UINT64_MAX});
  expect_both_forms(R"({"puuid":"p-1"})", R"(["p-1"])", Alias{.puuid = "p-1"});
}

TEST(RunesChatRecords, EmptyFormsGiveTheZeroRecord) {
  // RegionLocale is missing from this list on purpose: it refuses "[]", which the check expects to
  // give a zero record. Its own test follows.
  testing::expect_zero_from_empty_forms<RawRunePage, RawOwnedChampion, RawChampionOwnership, RawRental,
                                        RawChatSession, RawConversation, RawMessage, RawFriend, RawSummoner,
                                        Summoner, Alias>();
}

TEST(RunesChatRecords, RegionLocaleHasNoZeroArrayForm) {
  // A null and a missing key both leave a field without a value, so either object equals the
  // default record.
  EXPECT_TRUE(*json::read<RegionLocale>(json_of(R"({"locale":null})")) == RegionLocale{});
  EXPECT_TRUE(*json::read<RegionLocale>(json_of("{}")) == RegionLocale{});
  // The array needs both elements, but an element may be null. Two elements with a null region
  // therefore read well, with only the locale set.
  auto partial = json::read<RegionLocale>(json_of(R"(["en_GB",null])"));
  ASSERT_TRUE(partial) << partial.error().description;
  EXPECT_TRUE(*partial == RegionLocale{.locale = "en_GB"});
  // Other records here accept a short array and fill the rest with zeros. This one counts the
  // elements first and reports the length it found.
  EXPECT_EQ(outcome<RegionLocale>(json_of("[]")), "invalid length 0, expected struct RegionLocale with 2 elements");
  EXPECT_EQ(outcome<RegionLocale>(json_of(R"(["en_GB"])")),
            "invalid length 1, expected struct RegionLocale with 2 elements");
}

TEST(RunesChatRecords, AbsentOwnershipReadsWithEveryFlagFalse) {
  // The first champion has no ownership key at all. Its nested record, with the rental inside,
  // must equal the default one rather than make the read fail.
  auto champions = read_raw_list<RawOwnedChampion>(json_of(R"([{"id":266},{"id":1,"ownership":{"owned":true}}])"));
  ASSERT_TRUE(champions) << champions.error().description;
  EXPECT_EQ(*champions, (std::vector<RawOwnedChampion>{{.id = 266}, {.id = 1, .ownership = {.owned = true}}}));
}

TEST(RunesChatRecords, OneBadValueFailsTheWholeList) {
  // The record type differs from row to row, so each row stores a pointer to the matching instance
  // of the outcome template. All of them take a JSON value and return text, which lets one loop
  // run the whole table.
  struct Case {
    const char* what;
    std::string (*read)(const json::Value&);
    const char* json;
    const char* error;
  };
  // Some rows sit right on a limit. 8112.0 is refused for an integer field although its value is
  // whole, because a number written with a fraction counts as floating point. 2147483648 is 2^31,
  // one more than a signed 32-bit integer holds; it is reported as an invalid value, not an
  // invalid type, since it is an integer but out of range.
  const Case cases[] = {
      {"a page with a null name among good pages", outcome<std::vector<RawRunePage>>,
       R"([{"id":1,"name":"a"},{"id":2,"name":null}])", "invalid type: null, expected a string"},
      {"a whole number written with a fraction among the runes", outcome<std::vector<RawRunePage>>,
       R"([{"selectedPerkIds":[8112,8112.0]}])", "invalid type: floating point `8112.0`, expected i64"},
      {"an oversized champion id in the last entry", outcome<std::vector<RawOwnedChampion>>,
       R"([{"id":1},{"id":2147483648}])", "invalid value: integer `2147483648`, expected i32"},
      {"a rental given as text", outcome<std::vector<RawOwnedChampion>>,
       R"([{"id":1,"ownership":{"rental":"no"}}])", "invalid type: string \"no\", expected struct RawRental"},
      {"one message with a null body", outcome<std::vector<RawMessage>>, R"([{"body":"a"},{"body":null}])",
       "invalid type: null, expected a string"},
      {"a friend as a number", outcome<std::vector<RawFriend>>, R"([{"puuid":"a"},7])",
       "invalid type: integer `7`, expected struct RawFriend"},
      {"conversations as an object", outcome<std::vector<RawConversation>>, R"({"id":"a"})",
       "invalid type: map, expected a sequence"},
  };
  // The row's description is attached to the check, so a failure names its case.
  for (const Case& c : cases) EXPECT_EQ(c.read(json_of(c.json)), c.error) << c.what;
}

TEST(RunesChatRecords, ReadingFromAValueLeavesItAsItWas) {
  // The input has a key, extra, that the message record doesn't know. Comparing against the copy
  // afterwards shows that reading neither removes the fields it takes nor drops those it skips.
  const json::Value answer = json_of(R"([{"id":"m1","body":"hello","extra":{"x":[1,2]}}])");
  const json::Value copy = answer;
  auto messages = read_raw_list<RawMessage>(answer);
  ASSERT_TRUE(messages);
  EXPECT_EQ((*messages)[0].body, "hello");
  EXPECT_EQ(answer, copy);
  // raw_from_value reads a single record from a value, where read_raw_list above reads an array of
  // them.
  auto page = raw_from_value<RawRunePage>(json_of(R"({"id":7})"));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->id, 7);
}

}  // namespace
}  // namespace tarn::core
