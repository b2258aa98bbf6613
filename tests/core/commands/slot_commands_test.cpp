// Quick-play slot commands through perform_command against the fake League
// client: the checks in their order, the read of the slot list and its
// failures, and the whole list written back with every key the commands do
// not touch as the client sent it. The slot edits on their own below.
#include "core/commands/slot_commands.hpp"

#include <initializer_list>
#include <limits>

#include <gtest/gtest.h>

#include "command_harness.hpp"
#include "core/commands/slot_edits.hpp"

namespace tarn::core::testing {
namespace {

using namespace std::chrono_literals;
using namespace tarn::core::commands;

// Changing a slot means reading the whole list with GET, editing it and sending the whole list
// back with PUT, and the cases follow that exchange as exact text. The helpers build both sides:
// list joins slots into an array, replaced derives an expected slot from an original, and read and
// write wrap the texts as exchanges. A case without a write expects the command to stop after the
// read, and one without exchanges expects it to stop before. The last two tests call the slot
// edits directly, without the client.
const std::string kSlots = "/lol-lobby/v1/lobby/members/localMember/player-slots";

// Slots as the League client keeps them, keys in byte order so that the
// text written back can be compared; kTop carries keys no command knows,
// with an unsigned id above 2^53 and a negative one below -2^53.
constexpr std::string_view kMiddle =
    R"({"championId":103,"perks":"{\"perkIds\":[8112]}","positionPreference":"MIDDLE","skinChromaId":0,"skinId":103000,"spell1":4,"spell2":14})";
// Both large numbers under zUnknown would change if the list passed through doubles;
// -9007199254740993, for example, would come back as -9007199254740992.
constexpr std::string_view kTop =
    R"({"championId":64,"perks":"","positionPreference":"TOP","skinId":64000,"spell1":11,"spell2":4,"zUnknown":{"big":18446744073709551615,"list":[1.5,null,"x"],"small":-9007199254740993}})";
// A jungle slot with neither spell equal to 11, used to see when the spell is added and when it is
// left alone. Its champion is the same as kTop's.
constexpr std::string_view kJungle = R"({"championId":64,"positionPreference":"JUNGLE","spell1":4,"spell2":14})";

std::string list(std::initializer_list<std::string_view> slots) {
  std::string text = "[";
  // The text already holds "[", so a size above 1 means a slot was added before and a comma is
  // due. Slots are joined unparsed, which lets cases include entries such as 7 or null.
  for (std::string_view slot : slots) text += std::string(text.size() > 1 ? "," : "") + std::string(slot);
  return text + "]";
}

// The text with its one occurrence of `from` replaced by `to`.
std::string replaced(std::string_view text, std::string_view from, std::string_view to) {
  std::string result(text);
  const std::size_t at = result.find(from);
  EXPECT_NE(at, std::string::npos) << from << " not in " << text;
  // Calling replace with npos would throw, so a missing text is reported by the check above and
  // the input is returned unchanged.
  if (at != std::string::npos) result.replace(at, from.size(), to);
  return result;
}

// Takes a whole answer so that a case can make the read fail or stall; the overload below wraps
// list text as a normal JSON answer.
Exchange read(tarn::testing::FakeAnswer answer) { return Exchange{"GET " + kSlots, std::move(answer)}; }
Exchange read(std::string list_text) { return read(json_answer(std::move(list_text))); }
Exchange write(std::string list_text) { return Exchange{"PUT " + kSlots + " " + list_text}; }

State quick_play_state() {
  State state = lobby_state();
  // lobby_state alone counts as a queue without picks, as the "queue without picks" case relies
  // on, so the flag has to be set here.
  state.lobby->quick_play = true;
  return state;
}

TEST(SlotCommands, ChecksInOrder) {
  const State quick_play = quick_play_state();
  // Checks on the command's own values come first: Fill and two equal spells are refused even for
  // an empty state. Then come the lobby and the kind of queue, still without a request, and only
  // then the read. Slots count from 0, so slot 2 of a list of two is refused. A 404 on the read
  // gives the same text as an empty list. Champion 64 is refused for slot 0 because slot 1 already
  // holds it.
  run_cases({
      {"fill, even without lobby", State{}, SetSlotPosition{0, Position::Fill}, {}, "invalid_state: choose a lane"},
      {"unselected", quick_play, SetSlotPosition{0, Position::Unselected}, {}, "invalid_state: choose a lane"},
      {"equal spells, even without lobby", State{}, SetSlotSpells{0, 4, 4}, {},
       "invalid_state: choose two different spells"},
      {"no lobby", State{}, SetSlotChampion{0, 1}, {}, "invalid_state: not in a lobby"},
      {"no lobby, position", State{}, SetSlotPosition{0, Position::Top}, {}, "invalid_state: not in a lobby"},
      {"queue without picks", lobby_state(), SetSlotSpells{0, 4, 14}, {},
       "invalid_state: this queue doesn't use champion picks"},
      {"slot equal to the count", quick_play, SetSlotChampion{2, 1}, {read(list({kMiddle, kTop}))},
       "invalid_state: no such pick"},
      {"largest slot", quick_play, SetSlotPosition{255, Position::Top}, {read(list({kMiddle, kTop}))},
       "invalid_state: no such pick"},
      {"no slots answered (404)", quick_play, SetSlotSpells{0, 4, 14},
       {read(client_refusal(404, "Lobby member not found"))}, "invalid_state: no such pick"},
      {"empty list", quick_play, SetSlotChampion{0, 1}, {read("[]")}, "invalid_state: no such pick"},
      {"champion of the other pick", quick_play, SetSlotChampion{0, 64}, {read(list({kMiddle, kTop}))},
       "invalid_state: that champion is already your other pick"},
  });
}

TEST(SlotCommands, FailedReadWritesNothing) {
  const State quick_play = quick_play_state();
  // Each row expects the GET alone, so a PUT after a bad read would fail the case. An error status
  // other than 404 passes on the client's message, while an answer of the wrong shape is an
  // internal error. A 200 without a body is read as null, not as an empty list. Only the chosen
  // slot's shape is reported, with its index.
  run_cases({
      {"read refused", quick_play, SetSlotChampion{0, 1}, {read(client_refusal(500, "Lobby service down"))},
       "rejected: Lobby service down"},
      {"object instead of a list", quick_play, SetSlotChampion{0, 1}, {read(R"({"slots":[]})")},
       "internal: json: invalid type: map, expected a sequence"},
      {"text instead of a list", quick_play, SetSlotPosition{0, Position::Top}, {read("<html>")},
       R"(internal: json: invalid type: string "<html>", expected a sequence)"},
      {"empty answer", quick_play, SetSlotSpells{0, 4, 14}, {read(tarn::testing::respond(200))},
       "internal: json: invalid type: null, expected a sequence"},
      {"chosen slot a number", quick_play, SetSlotPosition{0, Position::Top}, {read(list({"5", kTop}))},
       "internal: the League client's pick 0 is not an object"},
      {"chosen slot a text", quick_play, SetSlotChampion{1, 1}, {read(list({kMiddle, R"("x")"}))},
       "internal: the League client's pick 1 is not an object"},
      {"chosen slot a list", quick_play, SetSlotSpells{0, 4, 14}, {read(list({"[4,14]"}))},
       "internal: the League client's pick 0 is not an object"},
      {"chosen slot false", quick_play, SetSlotSpells{0, 4, 14}, {read(list({"false"}))},
       "internal: the League client's pick 0 is not an object"},
  });
  // A read that times out must also end the command without a PUT; it has its own call because of
  // the limit.
  run_cases({{"read never answered", quick_play_state(), SetSlotChampion{0, 1}, {read(never_completed())},
              "internal: http: read: timed out"}},
            kStalledAnswerLimit);
}

TEST(SetSlotPosition, SwapsTakenLanesAndGivesJunglersTheirSpell) {
  const State quick_play = quick_play_state();
  // Taking a lane that another slot holds gives that slot the old lane, so the expected list needs
  // both slots rewritten.
  const std::string middle_at_top = replaced(kMiddle, R"("MIDDLE")", R"("TOP")");
  const std::string top_at_middle = replaced(kTop, R"("TOP")", R"("MIDDLE")");
  // Has no positionPreference key at all, so a swap has no old lane to hand over and the other
  // slot receives null.
  constexpr std::string_view kNoLane = R"({"championId":103,"spell1":4,"spell2":14})";
  // In "from no lane to jungle", slot 0 takes the lane and its spells 4 and 14 become 4 and 11,
  // while the slot that lost the jungle keeps its spells. The spell rule also reaches slots that
  // were not chosen: moving slot 0 to the top gives the jungler in slot 1 spell 11. Other entries
  // that are not objects are returned as they came, even the text "TOP", which does not count as
  // holding that lane. Choosing the same lane again still writes the list.
  run_cases({
      {"lanes swapped, unknown keys kept", quick_play, SetSlotPosition{0, Position::Top},
       {read(list({kMiddle, kTop})), write(list({middle_at_top, top_at_middle}))}, "ok"},
      {"same lane again", quick_play, SetSlotPosition{1, Position::Top},
       {read(list({kMiddle, kTop})), write(list({kMiddle, kTop}))}, "ok"},
      {"from no lane to jungle", quick_play, SetSlotPosition{0, Position::Jungle},
       {read(list({kNoLane, kJungle})),
        write(list({R"({"championId":103,"positionPreference":"JUNGLE","spell1":4,"spell2":11})",
                    R"({"championId":64,"positionPreference":null,"spell1":4,"spell2":14})"}))},
       "ok"},
      {"a jungler already there gets the spell", quick_play, SetSlotPosition{0, Position::Top},
       {read(list({kMiddle, kJungle})),
        write(list({middle_at_top, R"({"championId":64,"positionPreference":"JUNGLE","spell1":4,"spell2":11})"}))},
       "ok"},
      {"other slots of odd shapes kept", quick_play, SetSlotPosition{0, Position::Bottom},
       {read(list({kMiddle, "7", R"("TOP")", "null", "[]"})),
        write(list({replaced(kMiddle, R"("MIDDLE")", R"("BOTTOM")"), "7", R"("TOP")", "null", "[]"}))},
       "ok"},
      {"null slot becomes an object", quick_play, SetSlotPosition{0, Position::Jungle},
       {read(list({"null"})), write(list({R"({"positionPreference":"JUNGLE","spell1":11})"}))}, "ok"},
      {"utility", quick_play, SetSlotPosition{1, Position::Utility},
       {read(list({kMiddle, kTop})), write(list({kMiddle, replaced(kTop, R"("TOP")", R"("UTILITY")")}))}, "ok"},
  });
}

TEST(SetSlotChampion, SetsChampionDefaultSkinAndClearsRunes) {
  const State quick_play = quick_play_state();
  // The skin becomes the champion id times 1000 and the perks text is emptied, even when the
  // champion stays the same; kMiddle's skinId is already 103000, so only its perks change there.
  // The slot's own champion does not count as a duplicate. Another slot's champion must be a
  // number to count, so the text "64" does not block 64. Keys such as skinChromaId and the spells
  // stay as they were.
  run_cases({
      {"own champion again", quick_play, SetSlotChampion{0, 103},
       {read(list({kMiddle, kTop})),
        write(list({replaced(kMiddle, R"("perks":"{\"perkIds\":[8112]}")", R"("perks":"")"), kTop}))},
       "ok"},
      {"largest champion id wraps the skin", quick_play, SetSlotChampion{1, std::numeric_limits<std::int32_t>::max()},
       {read(list({kMiddle, kTop})),
        write(list({kMiddle, replaced(replaced(kTop, R"("championId":64)", R"("championId":2147483647)"),
                                      R"("skinId":64000)", R"("skinId":-1000)")}))},
       "ok"},
      {"another pick's id as a text is no champion", quick_play, SetSlotChampion{0, 64},
       {read(list({R"({"championId":1})", R"({"championId":"64"})"})),
        write(list({R"({"championId":64,"perks":"","skinId":64000})", R"({"championId":"64"})"}))},
       "ok"},
      {"null slot", quick_play, SetSlotChampion{0, -1},
       {read(list({"null"})), write(list({R"({"championId":-1,"perks":"","skinId":-1000})"}))}, "ok"},
  });
}

TEST(SetSlotSpells, SetsBothSpellsWithoutTheJungleRule) {
  const State quick_play = quick_play_state();
  // A jungle slot given 6 and 4 keeps exactly those, unlike after a lane change, where 11 would be
  // added. In the last row the read succeeds and the PUT is refused, so the client's message comes
  // from the second exchange.
  run_cases({
      {"unknown keys kept", quick_play, SetSlotSpells{1, 12, 4294967295u},
       {read(list({kMiddle, kTop})),
        write(list({kMiddle, replaced(kTop, R"("spell1":11,"spell2":4)", R"("spell1":12,"spell2":4294967295)")}))},
       "ok"},
      {"jungler without smite stays so", quick_play, SetSlotSpells{0, 6, 4},
       {read(list({kJungle})), write(list({R"({"championId":64,"positionPreference":"JUNGLE","spell1":6,"spell2":4})"}))},
       "ok"},
      {"null slot", quick_play, SetSlotSpells{0, 4, 14},
       {read(list({"null"})), write(list({R"({"spell1":4,"spell2":14})"}))}, "ok"},
      {"write refused", quick_play, SetSlotSpells{0, 4, 14},
       {read(list({"null"})),
        {"PUT " + kSlots + R"( [{"spell1":4,"spell2":14}])", client_refusal(400, "Invalid player slots")}},
       "rejected: Invalid player slots"},
  });
}

TEST(EnsureJungleSpell, AddsSmiteWhereNeitherSpellIsSmite) {
  // A slot that already has the integer 11 in either place stays unchanged. Otherwise 11 goes into
  // spell2 when spell1 is the integer 4, and into spell1 in the other rows: 4 and 14 give 4 and
  // 11, but 14 and 4 give 11 and 4. Types matter: 4.0 and "4" are not taken as 4, and 11.0 is not
  // taken as 11, so each is overwritten. A missing or null spell1 is filled, and a missing spell2
  // is not added.
  const struct {
    const char* slot;
    const char* expected;
  } cases[] = {
      {R"({"spell1":4,"spell2":14})", R"({"spell1":4,"spell2":11})"},
      {R"({"spell1":14,"spell2":4})", R"({"spell1":11,"spell2":4})"},
      {R"({"spell1":11,"spell2":4})", R"({"spell1":11,"spell2":4})"},
      {R"({"spell1":4,"spell2":11})", R"({"spell1":4,"spell2":11})"},
      {R"({})", R"({"spell1":11})"},
      {R"({"spell1":null,"spell2":null})", R"({"spell1":11,"spell2":null})"},
      {R"({"spell1":-4,"spell2":4})", R"({"spell1":11,"spell2":4})"},
      {R"({"spell1":4.0,"spell2":14})", R"({"spell1":11,"spell2":14})"},
      {R"({"spell1":"4","spell2":14})", R"({"spell1":11,"spell2":14})"},
      {R"({"spell1":11.0,"spell2":4})", R"({"spell1":11,"spell2":4})"},
      {R"({"spell1":4,"spell2":18446744073709551615})", R"({"spell1":4,"spell2":11})"},
      {R"({"spell1":18446744073709551615,"spell2":11})", R"({"spell1":18446744073709551615,"spell2":11})"},
  };
  for (const auto& c : cases) {
    auto slot = json::parse(c.slot);
    // Stops the test on a mistyped row, since the next step dereferences the parsed value.
    ASSERT_TRUE(slot) << c.slot;
    ensure_jungle_spell(*slot);
    // Comparing the dumped text tells 11 from 11.0 and a null spell from a missing one.
    EXPECT_EQ(json::dump(*slot), c.expected) << c.slot;
  }
}

TEST(DefaultSkinId, ThousandTimesTheChampionWrappedToSigned32Bits) {
  EXPECT_EQ(default_skin_id(103), 103000);
  EXPECT_EQ(default_skin_id(0), 0);
  EXPECT_EQ(default_skin_id(-1), -1000);
  EXPECT_EQ(default_skin_id(2147483), 2147483000);
  // 2147484000 is above the signed limit of 2147483647, so 4294967296 is taken off, leaving
  // -2147483296. The champion one lower still fits.
  EXPECT_EQ(default_skin_id(2147484), -2147483296);
  EXPECT_EQ(default_skin_id(std::numeric_limits<std::int32_t>::max()), -1000);
  // The product is -500 times 2^32, a whole number of wraps, so nothing remains; the largest id
  // ends 1000 short of such a multiple and gives -1000.
  EXPECT_EQ(default_skin_id(std::numeric_limits<std::int32_t>::min()), 0);
}

}  // namespace
}  // namespace tarn::core::testing
