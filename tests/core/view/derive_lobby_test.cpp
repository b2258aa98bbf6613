// The lobby part of the view from real-shaped lobbies and from the edge
// cases of each of its rules.
#include <gtest/gtest.h>

#include "core/raw/tracked_paths.hpp"
#include "derive_support.hpp"
#include "support/league_fixtures.hpp"
#include "support/log_capture.hpp"

namespace tarn::core {
namespace {

namespace league = tarn::testing::league;
using testing::connected_side;
using testing::device_json;
using testing::json_of;
using testing::store_of;

// Runs the full derivation and keeps the lobby. The default side has a connected client, because
// without a connection the derived state is empty whatever the store holds.
std::optional<Lobby> lobby_of(const RawStore& raw, const SideData& side = connected_side()) {
  return derive_state(raw, side).lobby;
}

// The flex lobby with one key of it replaced.
json::Value flex_lobby_with(const char* key, json::Value value) {
  // Starts from a fresh fixture on each call, so a replaced key cannot leak into the next case.
  json::Value lobby = league::flex_lobby();
  lobby[key] = std::move(value);
  return lobby;
}

// Checks a complete lobby against its derived form, field by field. The cache holds a name for the
// fifth member only, so the other four names have to come from the lobby itself.
TEST(DeriveLobby, FlexLobbyAsTheClientSendsIt) {
  SideData side = connected_side();
  side.names[2345678905] = "Cached#EUW";
  const auto lobby = lobby_of(store_of({{paths::kLobby, league::flex_lobby()}}), side);
  ASSERT_TRUE(lobby);

  EXPECT_EQ(lobby->queue_id, 440);
  EXPECT_EQ(lobby->map_id, 11);
  EXPECT_EQ(lobby->game_mode, "CLASSIC");
  EXPECT_FALSE(lobby->is_custom);
  EXPECT_TRUE(lobby->show_positions);
  EXPECT_TRUE(lobby->can_start);
  EXPECT_EQ(lobby->max_size, 5u);
  EXPECT_FALSE(lobby->quick_play);
  // Slots belong to quick play, so an ordinary flex lobby has none.
  EXPECT_TRUE(lobby->my_slots.empty());
  EXPECT_TRUE(lobby->can_invite);
  EXPECT_TRUE(lobby->is_leader);
  EXPECT_TRUE(lobby->can_change_queue);
  EXPECT_EQ(lobby->party_type, PartyType::Open);
  EXPECT_EQ(lobby->restrictions, std::vector<std::string>{"QueueDisabled"});
  EXPECT_EQ(lobby->scarce_positions, (std::vector<Position>{Position::Utility, Position::Jungle}));
  // The custom part is absent, not empty, for a lobby that is not a custom game.
  EXPECT_FALSE(lobby->custom);

  std::vector<std::string> names;
  for (const Member& member : lobby->members) names.push_back(member.name);
  // The list also pins the member order, which follows the lobby and is not sorted by name or
  // role.
  EXPECT_EQ(names, (std::vector<std::string>{"Nightbloom#EUW", "Kestrel#0451", "Ånnika#EUW", "salt lamp",
                                             "Cached#EUW"}));
  ASSERT_EQ(lobby->members.size(), 5u);
  // One member is compared as JSON to pin the complete field set. For a human player the bot field
  // is null and not left out.
  EXPECT_EQ(device_json(lobby->members[0]),
            R"({"summoner_id":2345678901,"puuid":"5f1c3a8e-2b7d-5e4f-9c6a-0d1e2f3a4b5c","name":"Nightbloom#EUW",)"
            R"("is_local":true,"is_leader":true,"is_bot":false,"ready":true,"first_position":"middle",)"
            R"("second_position":"utility","can_invite":true,"subteam":0,"bot":null})");
  for (std::size_t i = 1; i < lobby->members.size(); ++i) EXPECT_FALSE(lobby->members[i].is_local) << i;

  // The invitee who joined is no longer listed; the others keep their order.
  ASSERT_EQ(lobby->invitations.size(), 2u);
  EXPECT_EQ(lobby->invitations[0].summoner_id, 2345678906u);
  // The invitee has no name in the lobby data and none in the cache, so the name is empty, yet the
  // invitation is still listed and can be identified by its ids.
  EXPECT_EQ(lobby->invitations[0].name, "");
  EXPECT_EQ(lobby->invitations[0].state, SentInviteState::Pending);
  EXPECT_EQ(lobby->invitations[1].name, "Former Name");
  EXPECT_EQ(lobby->invitations[1].state, SentInviteState::Declined);
}

// The slots are read from localMember, not from the member list. A third slot is added to the
// fixture's two in order to test the number limits and another spelling of a position.
TEST(DeriveLobby, QuickPlaySlotsOfTheLocalPlayer) {
  json::Value raw_lobby = league::quick_play_lobby();
  raw_lobby["localMember"]["playerSlots"].push_back(json_of(
      R"({"championId":1,"skinId":0,"positionPreference":"support","perks":"","spell1":4294967296,"spell2":4294967295})"));
  const auto lobby = lobby_of(store_of({{paths::kLobby, raw_lobby}}));
  ASSERT_TRUE(lobby);
  EXPECT_TRUE(lobby->quick_play);
  ASSERT_EQ(lobby->my_slots.size(), 3u);
  // The perks stay one string that itself contains JSON, which explains the escaped quotes: the
  // text is passed on as it came and not parsed into fields.
  EXPECT_EQ(device_json(lobby->my_slots[0]),
            R"({"champion_id":103,"skin_id":103015,"position":"middle","spell1":4,"spell2":14,)"
            R"("perks":"{\"perkIds\":[8112,8143,8138,8106,8226,8210,5008,5008,5001],\"perkStyle\":8100,\"perkSubStyle\":8200}"})");
  EXPECT_EQ(lobby->my_slots[1].position, Position::Jungle);
  // The slot says "support" in lower case, which is the same position as utility.
  EXPECT_EQ(lobby->my_slots[2].position, Position::Utility);
  // 4294967296 is 2^32, one more than 32 bits can hold, and becomes 0. Plain truncation would also
  // give 0 here. The next value, 4294967295, is the largest that fits and is kept.
  EXPECT_EQ(lobby->my_slots[2].spell1, 0u) << "a spell id beyond 32 bits";
  EXPECT_EQ(lobby->my_slots[2].spell2, 4294967295u);
}

// A custom lobby is built from two store values: the lobby gives the teams and spectators, and a
// separate path gives the bots that can be added.
TEST(DeriveLobby, CustomGameWithTeamsSpectatorsAndBots) {
  const auto lobby = lobby_of(store_of({{paths::kLobby, league::custom_lobby()},
                                        {kAvailableBotsPath, league::available_bots()}}));
  ASSERT_TRUE(lobby);
  EXPECT_TRUE(lobby->is_custom);
  EXPECT_EQ(lobby->party_type, PartyType::Closed);
  ASSERT_TRUE(lobby->custom);
  const CustomLobby& custom = *lobby->custom;
  EXPECT_EQ(custom.name, "Nightbloom's Game");
  EXPECT_EQ(custom.spectator_policy, "AllAllowed");
  EXPECT_EQ(custom.team_size, 5u);
  ASSERT_EQ(custom.team_one.size(), 2u);
  EXPECT_TRUE(custom.team_one[0].is_local);
  // The player's subteam is 1 while the bot in the same team has 0, so the split into teams cannot
  // be rebuilt from the subteam.
  EXPECT_EQ(custom.team_one[0].subteam, 1);
  // A bot has no summoner id or puuid, so its uuid in the nested bot object is what tells it apart
  // from other bots.
  EXPECT_EQ(device_json(custom.team_one[1]),
            R"({"summoner_id":0,"puuid":"","name":"Ashe Bot","is_local":false,"is_leader":false,"is_bot":true,)"
            R"("ready":true,"first_position":"unselected","second_position":"unselected","can_invite":true,)"
            R"("subteam":0,"bot":{"uuid":"c0a8e4f2-7b1d-4e3a-9f6c-5d2b1a0e9f8d","internal_name":"Ashe Bot",)"
            R"("champion_id":22,"difficulty":"MEDIUM"}})");
  ASSERT_EQ(custom.team_two.size(), 1u);
  EXPECT_EQ(custom.team_two[0].name, "Kestrel#0451");
  ASSERT_EQ(custom.spectators.size(), 1u);
  EXPECT_EQ(custom.spectators[0].name, "Ånnika#EUW");
  // The inactive champion and the one without difficulties are not offered.
  EXPECT_EQ(device_json(custom.bots),
            R"([{"champion_id":22,"difficulties":["RSINTRO","RSBEGINNER","RSINTERMEDIATE"]},)"
            R"({"champion_id":1,"difficulties":["RSINTRO","RSBEGINNER"]}])");
}

// The list of available bots matters only inside a custom lobby. Without a lobby, or with one that
// is not custom, it is ignored; without the list, a custom lobby still has its custom part with an
// empty bots array.
TEST(DeriveLobby, CustomPartAndBotsFollowTheLobby) {
  struct Case {
    const char* what;
    std::optional<json::Value> lobby;
    std::optional<json::Value> bots;
    const char* custom_bots;  // JSON of custom.bots; nullptr: no custom part
  };
  // The last case leaves one bot out of six. Id 5 is inactive, 0 and -1 are not valid champion
  // ids, 7 has an empty difficulty list and 9 has none, so only 8 remains.
  const Case cases[] = {
      {"no lobby", std::nullopt, league::available_bots(), nullptr},
      {"a lobby that is not custom", league::flex_lobby(), league::available_bots(), nullptr},
      {"a custom lobby without bots", league::custom_lobby(), std::nullopt, "[]"},
      {"bots not offered", league::custom_lobby(),
       json_of(R"([{"active":false,"id":5,"botDifficulties":["EASY"]},{"active":true,"id":0,"botDifficulties":["EASY"]},
                   {"active":true,"id":-1,"botDifficulties":["EASY"]},{"active":true,"id":7,"botDifficulties":[]},
                   {"active":true,"id":9},{"active":true,"id":8,"botDifficulties":["HARD"]}])"),
       R"([{"champion_id":8,"difficulties":["HARD"]}])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RawStore raw;
    if (c.lobby) raw.set(paths::kLobby, *c.lobby);
    if (c.bots) raw.set(kAvailableBotsPath, *c.bots);
    const auto lobby = lobby_of(raw);
    EXPECT_EQ(lobby.has_value(), c.lobby.has_value());
    // Without a lobby there is no custom part to look at, and the check above has already compared
    // its presence with the case.
    if (!lobby) continue;
    // A null expectation means that the custom part itself is absent, which is different from
    // "[]", a custom part that offers no bots.
    if (c.custom_bots == nullptr) {
      EXPECT_FALSE(lobby->custom);
    } else {
      ASSERT_TRUE(lobby->custom);
      EXPECT_EQ(device_json(lobby->custom->bots), c.custom_bots);
    }
  }
}

// Covers three independent rules for one member: where the name comes from, who counts as local,
// and which subteam numbers are accepted.
TEST(DeriveLobby, MemberFromRaw) {
  struct Case {
    const char* what;
    const char* member;
    std::uint64_t local_summoner_id;
    const char* name;
    bool is_local;
    std::uint8_t subteam;
  };
  // The name is the game name with its tag line, then the summoner name, then the cached name,
  // then empty. Being local needs equal ids that are not 0 and a member that is not a bot,
  // otherwise two missing ids would match. A subteam must fit in 8 bits: 255 is kept, while 300,
  // -1 and null become 0. Wrapping would have turned 300 into 44.
  const Case cases[] = {
      {"game name and tag line", R"({"summonerId":5,"gameName":"Ann","tagLine":"EUW","summonerName":"old"})", 5,
       "Ann#EUW", true, 0},
      {"game name without tag line", R"({"summonerId":5,"gameName":"Ann","tagLine":"","summonerName":"old"})", 5,
       "Ann", true, 0},
      {"summoner name without game name", R"({"summonerId":5,"gameName":"","tagLine":"EUW","summonerName":"old"})",
       6, "old", false, 0},
      {"cached name", R"({"summonerId":77})", 6, "Cached#77", false, 0},
      {"no name at all", R"({"summonerId":78})", 6, "", false, 0},
      {"no local summoner id", R"({"summonerId":0,"gameName":"Zero"})", 0, "Zero", false, 0},
      {"a bot with the local summoner id", R"({"summonerId":5,"isBot":true})", 5, "", false, 0},
      {"subteam 2", R"({"subteamIndex":2})", 5, "", false, 2},
      {"subteam 255", R"({"subteamIndex":255})", 5, "", false, 255},
      {"subteam 300", R"({"subteamIndex":300})", 5, "", false, 0},
      {"subteam -1", R"({"subteamIndex":-1})", 5, "", false, 0},
      {"subteam null", R"({"subteamIndex":null})", 5, "", false, 0},
  };
  const NameCache names{{77, "Cached#77"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto raw = json::read<RawMember>(json_of(c.member));
    ASSERT_TRUE(raw) << raw.error().description;
    const Member member = member_from_raw(*raw, c.local_summoner_id, names);
    EXPECT_EQ(member.name, c.name);
    EXPECT_EQ(member.is_local, c.is_local);
    EXPECT_EQ(member.subteam, c.subteam);
  }
}

// Bot details depend on isBot alone. Texts missing from a bot become empty strings and do not
// suppress the details, while leftover bot fields on a human player are ignored.
TEST(DeriveLobby, BotDetailsAndPositions) {
  auto bot = json::read<RawMember>(json_of(R"({"isBot":true,"botChampionId":22,"firstPositionPreference":"Mid",
                                                "secondPositionPreference":"NONE"})"));
  ASSERT_TRUE(bot);
  const Member member = member_from_raw(*bot, 1, {});
  ASSERT_TRUE(member.bot);
  EXPECT_EQ(*member.bot, (Bot{.uuid = "", .internal_name = "", .champion_id = 22, .difficulty = ""}));
  // Client spellings are mapped onto the fixed positions: "Mid" becomes middle and "NONE" becomes
  // unselected.
  EXPECT_EQ(member.first_position, Position::Middle);
  EXPECT_EQ(member.second_position, Position::Unselected);

  auto player = json::read<RawMember>(json_of(R"({"isBot":false,"botChampionId":22,"botUuid":"x"})"));
  ASSERT_TRUE(player);
  EXPECT_FALSE(member_from_raw(*player, 1, {}).bot);
}

// Each case replaces a single key of a valid lobby, so a difference in the output can only come
// from the rule for that key.
TEST(DeriveLobby, InvitationsRestrictionsScarcePositionsAndPartyType) {
  struct Case {
    const char* what;
    const char* key;
    const char* value;
    const char* expected;  // the device JSON of the lobby field of the same purpose
  };
  // In the restriction case the empty code is dropped first, which makes the first two "A"
  // neighbours that merge into one; the last "A" follows "B" and stays. Scarce positions keep
  // their repeats and lose only "NONE". Kicked and Error count as declined, and an unknown or
  // missing invitation state as pending. An invitation to the puuid of the local member is dropped
  // because that player is already in the lobby.
  const Case cases[] = {
      {"invitation states", "invitations",
       R"([{"toPuuid":"a","state":"Accepted"},{"toPuuid":"b","state":"Joined"},{"toPuuid":"c","state":"Declined"},
           {"toPuuid":"d","state":"Kicked"},{"toPuuid":"e","state":"Error"},{"toPuuid":"f","state":"accepted"},
           {"toPuuid":"g","state":""},{"toPuuid":"h"}])",
       R"(["accepted","accepted","declined","declined","declined","pending","pending","pending"])"},
      {"invitations without a puuid or to a member", "invitations",
       R"([{"toPuuid":"","state":"Pending"},{"toPuuid":"5f1c3a8e-2b7d-5e4f-9c6a-0d1e2f3a4b5c","state":"Pending"},
           {"toPuuid":"z","state":"Pending"}])",
       R"(["pending"])"},
      {"restriction codes", "restrictions",
       R"([{"restrictionCode":"A"},{"restrictionCode":""},{"restrictionCode":"A"},{"restrictionCode":"B"},
           {"restrictionCode":"A"},{}])",
       R"(["A","B","A"])"},
      {"scarce positions", "scarcePositions", R"(["SUPPORT","bottom","NONE","SUPPORT"])",
       R"(["utility","bottom","utility"])"},
      {"party type open", "partyType", R"("open")", R"("open")"},
      {"party type closed", "partyType", R"("closed")", R"("closed")"},
      {"party type Open", "partyType", R"("Open")", R"("unknown")"},
      {"party type empty", "partyType", R"("")", R"("unknown")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto lobby = lobby_of(store_of({{paths::kLobby, flex_lobby_with(c.key, json_of(c.value))}}));
    ASSERT_TRUE(lobby);
    std::string shown;
    // Only the states are compared for invitations. An entry that was filtered out shows up as a
    // shorter list, so the same comparison covers both rules.
    if (std::string_view(c.key) == "invitations") {
      std::vector<SentInviteState> states;
      for (const SentInvite& invite : lobby->invitations) states.push_back(invite.state);
      shown = device_json(states);
    } else if (std::string_view(c.key) == "restrictions") {
      shown = device_json(lobby->restrictions);
    } else if (std::string_view(c.key) == "scarcePositions") {
      shown = device_json(lobby->scarce_positions);
    } else {
      shown = device_json(lobby->party_type);
    }
    EXPECT_EQ(shown, c.expected);
  }
}

// A value that cannot be read is treated as absent and reported once. It affects only the parts
// that depend on it and does not stop the rest of the derivation.
TEST(DeriveLobby, ValueOfTheWrongShapeIsAbsentWithOneWarning) {
  struct Case {
    const char* what;
    json::Value lobby;
    json::Value bots;
    bool lobby_shown;
    const char* warning;
  };
  json::Value bad_member = league::custom_lobby();
  // Summoner ids are unsigned, so a negative one cannot be read. One bad member is enough to lose
  // the whole lobby, because the value is read as a unit and not member by member.
  bad_member["members"][0]["summonerId"] = -5;
  const Case cases[] = {
      {"a lobby that is a text", json::Value("lobby"), league::available_bots(), false,
       "unexpected shape for /lol-lobby/v2/lobby: invalid type: string \"lobby\", expected struct RawLobby"},
      {"a member with a negative summoner id", bad_member, league::available_bots(), false,
       "unexpected shape for /lol-lobby/v2/lobby: invalid value: integer `-5`, expected u64"},
      {"bots that are an object", league::custom_lobby(), json_of(R"({"id":1})"), true,
       "unexpected shape for /lol-lobby/v2/lobby/custom/available-bots: invalid type: map, expected a sequence"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Created anew for each case, so that the comparison below sees only the warnings of the
    // current derivation.
    tarn::testing::LogCapture log;
    const State state = derive_state(store_of({{paths::kLobby, c.lobby}, {kAvailableBotsPath, c.bots}}),
                                     connected_side());
    EXPECT_EQ(state.lobby.has_value(), c.lobby_shown);
    if (state.lobby) {
      // The one case that still shows a lobby uses the custom one. Its unreadable bots leave an
      // empty list, and the custom part itself stays.
      ASSERT_TRUE(state.lobby->custom);
      EXPECT_TRUE(state.lobby->custom->bots.empty());
    }
    // Comparing with a list of one element checks the count as well as the text. A second report
    // of the same value, or one about the other value, would fail here.
    EXPECT_EQ(log.messages("tarn_core::raw"), std::vector<std::string>{c.warning});
  }
}

}  // namespace
}  // namespace tarn::core
