// Rune page and post-game commands through perform_command against the fake
// League client: each check's text in its order, the League client's
// refusals, and the exact requests of each success.
#include "core/commands/rune_commands.hpp"

#include <limits>

#include <gtest/gtest.h>

#include "command_harness.hpp"

namespace tarn::core::testing {
namespace {

using namespace std::chrono_literals;
using namespace tarn::core::commands;

// Each test hands tables of cases to run_cases: a starting state, a command, the requests the fake
// client should receive, and the text of the outcome. An empty request list marks a command
// refused before anything is sent. The small builders below supply states and pages, so that a row
// differs from its neighbours only in what it checks. Request texts are compared whole, which
// makes number formatting and key order part of what is tested.
constexpr std::int64_t kLargestPageId = std::numeric_limits<std::int64_t>::max();

// Exactly nine entries, the count a save requires. 5008 appears twice, so dropping duplicates
// would show in the request, and the last entry is the largest 32-bit unsigned value, which would
// come out as -1 if it were handled as signed.
const std::vector<std::uint32_t> kNinePerks = {8112, 8126, 8138, 8135, 8226, 8210, 5008, 5008, 4294967295u};

// Rune pages as the League client lists them: an editable current page, a
// page that comes with the game and cannot be changed, and pages at the
// limits of the id.
State runes_state(Phase phase = Phase::Lobby) {
  State state = lobby_state();
  state.phase = phase;
  // Page 55 is editable but holds two perks, while page 60 holds nine but is not editable. A save
  // that counted the stored perks instead of the command's would therefore give the wrong result
  // for both.
  state.runes = Runes{55,
                      {RunePage{55, "Mid", 8100, 8300, {8112, 8126}, true},
                       RunePage{60, "Domination", 8100, 8000, kNinePerks, false},
                       RunePage{kLargestPageId, "Last", 8000, 8100, {}, true},
                       RunePage{-3, "Odd", 8000, 8100, {}, true}}};
  return state;
}

// Leaves out the lobby and rune pages that runes_state fills in, so a command that succeeds from
// here depends on the phase alone.
State in_phase(Phase phase) {
  State state;
  state.phase = phase;
  return state;
}

// The name has spaces at both ends on purpose: the expected requests contain them unchanged, so
// trimming would fail.
RunePage page(std::int64_t id, std::vector<std::uint32_t> perks, bool editable = true) {
  return RunePage{id, "  My page ", 8100, 8300, std::move(perks), editable};
}

// Repeats one id, so the rows differ only in length; nine equal perks are accepted in the success
// cases.
std::vector<std::uint32_t> perks(std::size_t count) { return std::vector<std::uint32_t>(count, 8112); }

TEST(SelectRunePage, PutsTheBarePageId) {
  // The pages must be loaded and the id must be among them, but neither the editable flag nor the
  // current selection matters: page 60 can be selected, and selecting 55 again still sends the
  // PUT. The body is the bare number, written with all its digits; 9223372036854775807 would not
  // survive a trip through a double.
  run_cases({
      {"no rune pages", lobby_state(), SelectRunePage{55}, {}, "invalid_state: rune pages not loaded"},
      {"unknown page", runes_state(), SelectRunePage{56}, {}, "invalid_state: no such rune page"},
      {"current page again", runes_state(), SelectRunePage{55}, {{"PUT /lol-perks/v1/currentpage 55"}}, "ok"},
      {"page that cannot be edited", runes_state(Phase::ChampSelect), SelectRunePage{60},
       {{"PUT /lol-perks/v1/currentpage 60"}}, "ok"},
      {"largest id", runes_state(), SelectRunePage{kLargestPageId},
       {{"PUT /lol-perks/v1/currentpage 9223372036854775807"}}, "ok"},
      {"negative id", runes_state(), SelectRunePage{-3}, {{"PUT /lol-perks/v1/currentpage -3"}}, "ok"},
  });
}

TEST(SaveRunePage, ChecksStoredPageThenPerkCount) {
  // Several rows break two rules at once to fix which text wins: two perks with no pages loaded
  // reports the pages, and eight perks for page 60 reports that it isn't editable. The flag that
  // counts is the stored one, since sending page 60 with editable set to true is still refused.
  run_cases({
      {"no rune pages, wrong perks too", lobby_state(), SaveRunePage{page(55, perks(2))}, {},
       "invalid_state: rune pages not loaded"},
      {"unknown page, whatever it says", runes_state(), SaveRunePage{page(56, kNinePerks)}, {},
       "invalid_state: no such rune page"},
      {"stored page not editable, before the count", runes_state(), SaveRunePage{page(60, perks(8))}, {},
       "invalid_state: rune page isn't editable"},
      {"stored page not editable, device says it is", runes_state(), SaveRunePage{page(60, kNinePerks, true)}, {},
       "invalid_state: rune page isn't editable"},
      {"8 perks", runes_state(), SaveRunePage{page(55, perks(8))}, {}, "invalid_state: a rune page needs 9 perks"},
      {"10 perks", runes_state(), SaveRunePage{page(55, perks(10))}, {}, "invalid_state: a rune page needs 9 perks"},
      {"no perks", runes_state(), SaveRunePage{page(55, {})}, {}, "invalid_state: a rune page needs 9 perks"},
  });
}

TEST(SaveRunePage, PutsTheDevicesPageAsTheCurrentOne) {
  // The first row sends editable as false and is still written, because stored page 55 is
  // editable; the flag does not appear in the body. Name, styles and perks replace the stored
  // ones, and style ids such as 0 and 4294967295 pass without a check.
  run_cases({
      {"values from the command, keys in byte order", runes_state(), SaveRunePage{page(55, kNinePerks, false)},
       {{R"(PUT /lol-perks/v1/pages/55 {"current":true,"id":55,"name":"  My page ","primaryStyleId":8100,"selectedPerkIds":[8112,8126,8138,8135,8226,8210,5008,5008,4294967295],"subStyleId":8300})"}},
       "ok"},
      {"largest id and empty name", runes_state(),
       SaveRunePage{RunePage{kLargestPageId, "", 0, 4294967295u, perks(9), true}},
       {{R"(PUT /lol-perks/v1/pages/9223372036854775807 {"current":true,"id":9223372036854775807,"name":"","primaryStyleId":0,"selectedPerkIds":[8112,8112,8112,8112,8112,8112,8112,8112,8112],"subStyleId":4294967295})"}},
       "ok"},
      {"negative id", runes_state(), SaveRunePage{RunePage{-3, "x", 1, 2, perks(9), true}},
       {{R"(PUT /lol-perks/v1/pages/-3 {"current":true,"id":-3,"name":"x","primaryStyleId":1,"selectedPerkIds":[8112,8112,8112,8112,8112,8112,8112,8112,8112],"subStyleId":2})"}},
       "ok"},
  });
}

TEST(PostGame, ReconnectOnlyWhenReconnectingPlayAgainOnlyAfterTheGame) {
  std::vector<CommandCase> cases;
  // EndOfGame is refused here although it allows playing again, and Reconnect is refused in the
  // next loop although it allows reconnecting, so the two commands cannot share one phase check.
  for (Phase phase : {Phase::None, Phase::InProgress, Phase::GameStart, Phase::EndOfGame}) {
    cases.push_back({"not reconnecting", runes_state(phase), ReconnectToGame{}, {},
                     "invalid_state: no game to reconnect to"});
  }
  for (Phase phase : {Phase::None, Phase::Lobby, Phase::InProgress, Phase::WaitingForStats, Phase::Reconnect}) {
    cases.push_back({"not after the game", runes_state(phase), PlayAgain{}, {},
                     "invalid_state: not on the post-game screens"});
  }
  const std::vector<CommandCase> successes = {
      {"reconnect", runes_state(Phase::Reconnect), ReconnectToGame{}, {{"POST /lol-gameflow/v1/reconnect"}}, "ok"},
      {"play again before the end screen", in_phase(Phase::PreEndOfGame), PlayAgain{},
       {{"POST /lol-lobby/v2/play-again"}}, "ok"},
      {"play again on the end screen", runes_state(Phase::EndOfGame), PlayAgain{},
       {{"POST /lol-lobby/v2/play-again"}}, "ok"},
  };
  cases.insert(cases.end(), successes.begin(), successes.end());
  run_cases(cases);
}

TEST(RuneAndPostGameCommands, LeagueClientFailuresOfTheWrite) {
  // The message from the client's error answer follows "rejected: ", and an error answer without a
  // message gives "null". In the 404 row the page is still in the local state, so the check passes
  // and the client's refusal decides.
  run_cases({
      {"perk combination refused", runes_state(), SaveRunePage{page(55, kNinePerks)},
       {{R"(PUT /lol-perks/v1/pages/55 {"current":true,"id":55,"name":"  My page ","primaryStyleId":8100,"selectedPerkIds":[8112,8126,8138,8135,8226,8210,5008,5008,4294967295],"subStyleId":8300})",
         client_refusal(400, "Invalid perk selection")}},
       "rejected: Invalid perk selection"},
      {"page gone", runes_state(), SelectRunePage{55},
       {{"PUT /lol-perks/v1/currentpage 55", client_refusal(404, "Page not found")}}, "rejected: Page not found"},
      {"play again refused", runes_state(Phase::EndOfGame), PlayAgain{},
       {{"POST /lol-lobby/v2/play-again", tarn::testing::respond(500)}}, "rejected: null"},
  });
  // Runs apart from the other rows because the limit is an argument of the whole call. The outcome
  // is "internal" and not "rejected", since no answer came from the client.
  run_cases({{"no answer in time", runes_state(Phase::Reconnect), ReconnectToGame{},
              {{"POST /lol-gameflow/v1/reconnect", never_completed()}}, "internal: http: read: timed out"}},
            kStalledAnswerLimit);
}

}  // namespace
}  // namespace tarn::core::testing
