// The State's JSON as devices receive it: every part on its own and the whole
// State, byte for byte; absent values as null; the float layouts; odd texts
// and numbers that must still give valid JSON.
#include "core/view/state_json.hpp"

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/sample_state.hpp"
#include "support/sample_state_json.hpp"

namespace tarn::core {
namespace {

// Checks the text of the State's JSON, mostly by exact comparison and, where layout matters less
// than meaning, by parsing it back with nlohmann/json. This helper writes a single part through
// the write_json overload for its type, so a part can be compared without the State around it. The
// sample state and its expected texts come as a pair from the support headers, and a change to one
// needs the matching change to the other. Later tests build small states or single values in place
// to reach absent values, enumeration texts, float layouts and malformed input.
template <class Part>
std::string part_json(const Part& part) {
  std::string text;
  json::Writer out(text);
  write_json(out, part);
  return text;
}

using namespace testing::sample_json;

// Three empty forms appear side by side: optional parts become null, lists become [], and the
// connection and chat stay objects with a status, because they are not optional themselves.
TEST(StateJson, EmptyStateWritesEveryPartInItsEmptyForm) {
  EXPECT_EQ(to_json(State{}),
            R"({"connection":{"status":"disconnected"},"phase":"None","queues":[],"lobby":null,"search":null,)"
            R"("ready_check":null,"champ_select":null,"runes":null,"game":null,)"
            R"("chat":{"status":"disconnected","room":null},"friends":[],"playable":[],"invites":[]})");
}

// Comparing part by part narrows a failure to one writer, where the whole-state comparison would
// only show two long differing texts.
TEST(StateJson, EachPartOfAFullStateIsWrittenOnItsOwn) {
  const State state = testing::sample_state();
  EXPECT_EQ(part_json(state.connection), kConnection);
  EXPECT_EQ(part_json(state.phase), R"("ChampSelect")");
  EXPECT_EQ(part_json(state.queues), kQueues);
  EXPECT_EQ(part_json(state.lobby), kLobby);
  EXPECT_EQ(part_json(state.search), kSearch);
  EXPECT_EQ(part_json(state.ready_check), kReadyCheck);
  EXPECT_EQ(part_json(state.champ_select), kChampSelect);
  EXPECT_EQ(part_json(state.runes), kRunes);
  EXPECT_EQ(part_json(state.game), kGame);
  EXPECT_EQ(part_json(state.chat), kChat);
  EXPECT_EQ(part_json(state.friends), kFriends);
  EXPECT_EQ(part_json(state.playable), kPlayable);
  EXPECT_EQ(part_json(state.invites), kInvites);
}

// The expected text is joined from the same constants as the part test, so what this adds is the
// framing: the key names, the commas and the order of the parts. Moving a part in the writer fails
// here even though its own text is unchanged.
TEST(StateJson, FullStateIsTheObjectOfItsPartsInOrder) {
  EXPECT_EQ(to_json(testing::sample_state()),
            "{\"connection\":" + kConnection + R"(,"phase":"ChampSelect","queues":)" + kQueues +
                R"(,"lobby":)" + kLobby + R"(,"search":)" + kSearch + R"(,"ready_check":)" + kReadyCheck +
                R"(,"champ_select":)" + kChampSelect + R"(,"runes":)" + kRunes + R"(,"game":)" + kGame +
                R"(,"chat":)" + kChat + R"(,"friends":)" + kFriends + R"(,"playable":)" + kPlayable +
                R"(,"invites":)" + kInvites + "}");
}

// Devices can count on a key being there whatever its value. A game without a time, for example,
// still ends in "game_time_s":null instead of dropping the key.
TEST(StateJson, AbsentValuesAreWrittenAsNullNeverLeftOut) {
  struct Case {
    const char* name;
    std::function<std::string()> write;
    std::string expected;
  };
  // Optional parts are wrapped in std::optional before writing, so the overload under test is the
  // one for the type the State holds. The same overload then has to give "null" for the empty
  // lobby and search further down.
  const Case cases[] = {
      {"connected without locale and version",
       [] { return part_json(Connection{ConnectedClient{std::nullopt, "EUW", std::nullopt}}); },
       R"({"status":"connected","locale":null,"region":"EUW","game_version":null})"},
      {"game without game time",
       [] { return part_json(std::optional<Game>(Game{450, 12, "ARAM", std::nullopt})); },
       R"({"queue_id":450,"map_id":12,"game_mode":"ARAM","game_time_s":null})"},
      {"runes without a current page",
       [] { return part_json(std::optional<Runes>(Runes{std::nullopt, {RunePage{-3, "", 0, 0, {}, false}}})); },
       R"({"current_id":null,"pages":[{"id":-3,"name":"","primary_style":0,"sub_style":0,"perks":[],)"
       R"("editable":false}]})"},
      {"lobby that is not custom",
       [] { return part_json(std::optional<Lobby>(Lobby{})); },
       R"({"queue_id":0,"map_id":0,"game_mode":"","is_custom":false,"show_positions":false,"can_start":false,)"
       R"("max_size":0,"members":[],"quick_play":false,"my_slots":[],"invitations":[],"can_invite":false,)"
       R"("restrictions":[],"scarce_positions":[],"party_type":"unknown","is_leader":false,)"
       R"("can_change_queue":false,"custom":null})"},
      {"champion select without action, bench or skins",
       [] { return part_json(std::optional<ChampSelect>(ChampSelect{})); },
       R"({"queue_id":0,"game_mode":"","is_custom":false,"phase":"unknown","time_left_ms":0,"local_cell":0,)"
       R"("my_team":[],"their_team":[],"bans":{"my_team":[],"their_team":[],"num_bans":0},)"
       R"("current_action":null,"pickable":[],"bannable":[],"disabled":[],"trades":[],"pick_order_swaps":[],)"
       R"("position_swaps":[],"bench":null,"allow_skin_selection":false,"skins":[]})"},
      {"bench with a reroll count",
       [] {
         ChampSelect select;
         // The counterpart of an absent count: an empty champion list stays [] and the present
         // count is written as the number 2.
         select.bench = Bench{{}, 2};
         return json::to_text(*select.bench);
       },
       R"({"champions":[],"rerolls_remaining":2})"},
      {"no lobby", [] { return part_json(std::optional<Lobby>()); }, "null"},
      {"no search", [] { return part_json(std::optional<Search>()); }, "null"},
      {"chat connecting without a room", [] { return part_json(Chat{ChatStatus::Connecting, std::nullopt}); },
       R"({"status":"connecting","room":null})"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.write(), c.expected) << c.name;
}

// Nothing walks the enumerations, so a new value must be added to these lists by hand to be
// checked.
TEST(StateJson, EveryEnumerationValueHasItsText) {
  State state;
  state.phase = Phase::TerminatedInError;
  state.friends = {Friend{"", 0, "", Availability::Online, false}, Friend{"", 0, "", Availability::Busy, false},
                   Friend{"", 0, "", Availability::Mobile, false}, Friend{"", 0, "", Availability::Offline, false}};
  // The State here is const once parsed, and nlohmann's [] on a const object requires the key to
  // exist, so a renamed key is not reported as an ordinary mismatch.
  const auto parsed = nlohmann::json::parse(to_json(state));
  EXPECT_EQ(parsed["phase"], "TerminatedInError");
  EXPECT_EQ(parsed["friends"][0]["availability"], "online");
  EXPECT_EQ(parsed["friends"][1]["availability"], "busy");
  EXPECT_EQ(parsed["friends"][2]["availability"], "mobile");
  EXPECT_EQ(parsed["friends"][3]["availability"], "offline");

  // Writing a vector checks several values in one comparison. These texts are lower case with
  // underscores, BanPick giving "ban_pick", while the game phase above keeps its capitals, as in
  // "TerminatedInError".
  EXPECT_EQ(json::to_text(std::vector<ChampSelectPhase>{ChampSelectPhase::Planning, ChampSelectPhase::BanPick,
                                                        ChampSelectPhase::Finalization,
                                                        ChampSelectPhase::GameStarting, ChampSelectPhase::Unknown}),
            R"(["planning","ban_pick","finalization","game_starting","unknown"])");
  EXPECT_EQ(json::to_text(std::vector<SwapState>{SwapState::Busy, SwapState::Sent, SwapState::Accepted,
                                                 SwapState::Declined, SwapState::Cancelled, SwapState::Unknown}),
            R"(["busy","sent","accepted","declined","cancelled","unknown"])");
  EXPECT_EQ(json::to_text(std::vector<Activity>{Activity::Idle, Activity::Banning}), R"(["idle","banning"])");
  EXPECT_EQ(json::to_text(std::vector<ActionKind>{ActionKind::Ban}), R"(["ban"])");
  EXPECT_EQ(json::to_text(std::vector<ReadyResponse>{ReadyResponse::None, ReadyResponse::Declined}),
            R"(["none","declined"])");
  EXPECT_EQ(json::to_text(std::vector<PartyType>{PartyType::Closed}), R"(["closed"])");
  EXPECT_EQ(json::to_text(std::vector<SentInviteState>{SentInviteState::Pending, SentInviteState::Accepted}),
            R"(["pending","accepted"])");
  EXPECT_EQ(json::to_text(std::vector<Position>{Position::Top, Position::Bottom, Position::Fill}),
            R"(["top","bottom","fill"])");
}

TEST(StateJson, FloatsInsideAStateUseTheDeviceLayout) {
  struct Case {
    double value;
    const char* text;
  };
  // Whole numbers keep a decimal part, as in 60.0, but the exponent form is written without a plus
  // sign or a padded fraction, as in 1e21. Negative zero keeps its sign. NaN and both infinities
  // become null, since JSON has no number for them.
  const Case cases[] = {
      {60.0, "60.0"},
      {754.25, "754.25"},
      {1e21, "1e21"},
      {1.5e-7, "1.5e-7"},
      {-0.0, "-0.0"},
      {std::nan(""), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const Case& c : cases) {
    State state;
    // The same value goes into fields of three different parts, so a part that formatted floats in
    // its own way would show up.
    state.game = Game{0, 0, "", c.value};
    state.search = Search{c.value, 1.0, c.value};
    state.ready_check = ReadyCheck{ReadyResponse::None, c.value};
    const std::string text = to_json(state);
    const std::string x = c.text;
    // The closing brace ends the match, so 60.0 cannot be found inside a longer number such as
    // 60.05. It also ties the check to the field being the last one in its object, as penalty_s
    // and elapsed_s are below.
    EXPECT_NE(text.find(R"("game_time_s":)" + x + "}"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("search":{"time_in_queue_s":)" + x + R"(,"estimated_s":1.0,"penalty_s":)" + x + "}"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(R"("elapsed_s":)" + x + "}"), std::string::npos) << text;
  }
}

TEST(StateJson, OddTextsAndNumbersStillGiveValidJson) {
  State state = testing::sample_state();
  const std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
  state.connection.client->locale = std::string("en\xff\xfe", 4);  // invalid UTF-8
  state.lobby->members[0].summoner_id = largest;
  // The size is taken from the array because the text holds a NUL: building the string from a
  // plain pointer would stop after "tab\tnul". Subtracting 1 drops the terminator that sizeof
  // counts.
  constexpr char kOddName[] = "tab\tnul\0bell\x07 quote\" back\\ del\x7f";
  const std::string odd_name(kOddName, sizeof kOddName - 1);
  state.lobby->members[0].name = odd_name;
  state.lobby->restrictions = {"\xc3", "\xed\xa0\x80", "ok \xe2\x82\xac"};  // truncated, surrogate, euro sign
  state.champ_select->local_cell = std::numeric_limits<std::int64_t>::min();
  state.chat.room->messages[0].body = "\x1f\r\n\b\f</script>";
  state.search = Search{std::nan(""), std::numeric_limits<double>::infinity(), -0.0};
  state.game->game_time_s = -std::numeric_limits<double>::infinity();

  const std::string text = to_json(state);
  // With exceptions off, a syntax error yields a discarded value, which lets the assertion below
  // print the offending text and stop before the lookups.
  const auto parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  ASSERT_FALSE(parsed.is_discarded()) << text;
  // Each of the two invalid bytes becomes its own U+FFFD, the bytes EF BF BD, and the valid "en"
  // before them is kept.
  EXPECT_EQ(parsed["connection"]["locale"], "en\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(parsed["lobby"]["members"][0]["summoner_id"].get<std::uint64_t>(), largest);
  // Searching the raw text shows that the id is written as a bare number with all its digits,
  // neither quoted nor rounded as a double would be.
  EXPECT_NE(text.find(R"("summoner_id":18446744073709551615,)"), std::string::npos);
  EXPECT_EQ(parsed["lobby"]["members"][0]["name"], odd_name);
  // Replacement goes byte by byte: the lone lead byte gives one U+FFFD, the three bytes of the
  // encoded surrogate give three, and the well-formed euro sign passes through.
  EXPECT_EQ(parsed["lobby"]["restrictions"],
            nlohmann::json::array({"\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "ok \xe2\x82\xac"}));
  EXPECT_EQ(parsed["champ_select"]["local_cell"].get<std::int64_t>(), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(parsed["chat"]["room"]["messages"][0]["body"], "\x1f\r\n\b\f</script>");
  EXPECT_TRUE(parsed["search"]["time_in_queue_s"].is_null());
  EXPECT_TRUE(parsed["search"]["estimated_s"].is_null());
  // The sign bit is read directly because -0.0 == 0.0 holds, so a plain comparison would not
  // notice a lost sign.
  EXPECT_TRUE(std::signbit(parsed["search"]["penalty_s"].get<double>()));
  EXPECT_TRUE(parsed["game"]["game_time_s"].is_null());
}

}  // namespace
}  // namespace tarn::core
