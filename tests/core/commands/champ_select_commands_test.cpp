// Champion select commands through perform_command against the fake League
// client: each check's text in its order, the League client's refusals, and
// the exact requests of each success.
#include "core/commands/champ_select_commands.hpp"

#include <gtest/gtest.h>

#include "command_harness.hpp"

namespace tarn::core::testing {
namespace {

using namespace std::chrono_literals;
using tarn::testing::respond;
using namespace tarn::core::commands;

// Applies the change to a fresh champ_select_state, so no case can affect the next. The cases
// below lean on its values: action 11 in progress with champion 0, a bench of 7 and 8 with two
// rerolls, and skin 1000 with chroma 1001.
template <class Change>
State champ_select_with(Change change) {
  State state = champ_select_state();
  change(*state.champ_select);
  return state;
}

// Champion 0 stands for nothing hovered. The action keeps its id 11, which is why that number
// appears in the request paths below.
State hovering(std::int32_t champion_id, bool in_progress = true) {
  return champ_select_with([&](ChampSelect& champ_select) {
    champ_select.current_action->champion_id = champion_id;
    champ_select.current_action->in_progress = in_progress;
  });
}

// Champ select itself stays present, so a command gets past its first check and fails on the
// missing action.
State no_action() {
  return champ_select_with([](ChampSelect& champ_select) { champ_select.current_action.reset(); });
}

// A missing bench differs from bench_with({}, ...), where the bench exists but holds no champion;
// BenchSwap gives each its own text.
State no_bench() {
  return champ_select_with([](ChampSelect& champ_select) { champ_select.bench.reset(); });
}

// A rerolls value of nullopt means the count is unknown, while 0 means none are left. Reroll
// refuses both with the same text.
State bench_with(std::vector<std::int32_t> champions, std::optional<std::uint32_t> rerolls) {
  return champ_select_with([&](ChampSelect& champ_select) { champ_select.bench = Bench{champions, rerolls}; });
}

// Each case gives a name, a State, a command, the expected requests and the result text; an empty
// request list asserts that the check failed before anything was sent. SelectChampion needs just a
// current action, so it goes out before our turn and passes -1 on unchanged. LockIn also needs the
// action to be in progress and its champion to be nonzero, and it sends the champion taken from
// the State.
TEST(PickAndBan, HoverAndLockInTheCurrentAction) {
  run_cases({
      {"select outside champ select", lobby_state(), SelectChampion{7}, {}, "invalid_state: not in champ select"},
      {"select without an action", no_action(), SelectChampion{7}, {},
       "invalid_state: nothing to pick or ban right now"},
      {"select hovers", champ_select_state(), SelectChampion{7},
       {{R"(PATCH /lol-champ-select/v1/session/actions/11 {"championId":7})"}}, "ok"},
      {"select before our turn still hovers", hovering(0, false), SelectChampion{-1},
       {{R"(PATCH /lol-champ-select/v1/session/actions/11 {"championId":-1})"}}, "ok"},
      {"lock in outside champ select", State{}, LockIn{}, {}, "invalid_state: not in champ select"},
      {"lock in without an action", no_action(), LockIn{}, {}, "invalid_state: nothing to pick or ban right now"},
      {"lock in before our turn, whatever the champion", hovering(7, false), LockIn{}, {},
       "invalid_state: it isn't your turn yet"},
      {"lock in with nothing hovered", hovering(0), LockIn{}, {}, "invalid_state: no champion selected"},
      {"lock in the hovered champion", hovering(7), LockIn{},
       {{R"(PATCH /lol-champ-select/v1/session/actions/11 {"championId":7,"completed":true})"}}, "ok"},
  });
}

// Spell ids are passed on without a check, even two equal ones at the top of the unsigned 32-bit
// range, which must not turn negative in the JSON. Skins are looked up first: 1000 matches a skin
// and 1001 a chroma nested in it, while 1002 matches neither and sends nothing.
TEST(MySelection, SpellsAndSkins) {
  State no_skins = champ_select_with([](ChampSelect& champ_select) { champ_select.skins.clear(); });
  run_cases({
      {"spells outside champ select", lobby_state(), SetSpells{4, 14}, {}, "invalid_state: not in champ select"},
      {"spells", champ_select_state(), SetSpells{4, 14},
       {{R"(PATCH /lol-champ-select/v1/session/my-selection {"spell1Id":4,"spell2Id":14})"}}, "ok"},
      {"equal spells sent as they are", champ_select_state(), SetSpells{4294967295u, 4294967295u},
       {{R"(PATCH /lol-champ-select/v1/session/my-selection {"spell1Id":4294967295,"spell2Id":4294967295})"}}, "ok"},
      {"skin outside champ select", State{}, SetSkin{1000}, {}, "invalid_state: not in champ select"},
      {"skin not offered", champ_select_state(), SetSkin{1002}, {}, "invalid_state: skin not owned"},
      {"no skins offered", no_skins, SetSkin{1000}, {}, "invalid_state: skin not owned"},
      {"skin", champ_select_state(), SetSkin{1000},
       {{R"(PATCH /lol-champ-select/v1/session/my-selection {"selectedSkinId":1000})"}}, "ok"},
      {"chroma", champ_select_state(), SetSkin{1001},
       {{R"(PATCH /lol-champ-select/v1/session/my-selection {"selectedSkinId":1001})"}}, "ok"},
  });
}

// The kind picks the path segment before the id and the action the one after it. The id is not
// compared with the State's offers: the sample holds just trade 5, yet 7 and -7 are sent, and
// refusing an unknown one is left to the client. The lowest 64-bit id is written as a subtraction
// because 9223372036854775808 does not fit a signed literal before the minus is applied.
TEST(Swap, PostsKindIdAndAction) {
  run_cases({
      {"outside champ select", lobby_state(), Swap{SwapKind::Trade, 5, SwapAction::Accept}, {},
       "invalid_state: not in champ select"},
      {"trade request", champ_select_state(), Swap{SwapKind::Trade, 5, SwapAction::Request},
       {{"POST /lol-champ-select/v1/session/champion-swaps/5/request"}}, "ok"},
      {"pick order cancel", champ_select_state(), Swap{SwapKind::PickOrder, 7, SwapAction::Cancel},
       {{"POST /lol-champ-select/v1/session/pick-order-swaps/7/cancel"}}, "ok"},
      {"negative id", champ_select_state(), Swap{SwapKind::PickOrder, -7, SwapAction::Accept},
       {{"POST /lol-champ-select/v1/session/pick-order-swaps/-7/accept"}}, "ok"},
      {"position decline of an unknown offer", champ_select_state(),
       Swap{SwapKind::Position, -9223372036854775807 - 1, SwapAction::Decline},
       {{"POST /lol-champ-select/v1/session/position-swaps/-9223372036854775808/decline",
         client_refusal(404, "Swap not found")}},
       "rejected: Swap not found"},
  });
}

// BenchSwap looks for the champion in the State's bench, so 8 is sent and 9 is refused locally.
// Reroll passes only with a bench whose count is known and above 0, as with the sample's 2.
TEST(Bench, SwapAndReroll) {
  run_cases({
      {"bench swap outside champ select", State{}, BenchSwap{7}, {}, "invalid_state: not in champ select"},
      {"no bench", no_bench(), BenchSwap{7}, {}, "invalid_state: no bench in this mode"},
      {"empty bench", bench_with({}, 1), BenchSwap{7}, {}, "invalid_state: champion isn't on the bench"},
      {"not on the bench", champ_select_state(), BenchSwap{9}, {}, "invalid_state: champion isn't on the bench"},
      {"bench swap", champ_select_state(), BenchSwap{8}, {{"POST /lol-champ-select/v1/session/bench/swap/8"}}, "ok"},
      {"reroll outside champ select", lobby_state(), Reroll{}, {}, "invalid_state: not in champ select"},
      {"reroll without bench", no_bench(), Reroll{}, {}, "invalid_state: no rerolls available"},
      {"reroll count unknown", bench_with({7}, std::nullopt), Reroll{}, {}, "invalid_state: no rerolls available"},
      {"no rerolls left", bench_with({7}, 0), Reroll{}, {}, "invalid_state: no rerolls available"},
      {"reroll", champ_select_state(), Reroll{}, {{"POST /lol-champ-select/v1/session/my-selection/reroll"}}, "ok"},
  });
}

// These commands pass the local checks, so each expects its request to be recorded even though
// most are refused. The refusal's text comes from the message field of the error body; a body that
// isn't JSON is shown whole, in quotes. Champion 999 is not among the sample's pickable ones and
// is still sent. On a 2xx status the body doesn't matter, so the bare word done still gives ok.
TEST(ChampSelectCommands, LeagueClientFailuresOfTheRequest) {
  run_cases({
      {"404 with the client's message", hovering(7), LockIn{},
       {{R"(PATCH /lol-champ-select/v1/session/actions/11 {"championId":7,"completed":true})",
         client_refusal(404, "Action not found")}},
       "rejected: Action not found"},
      {"champion refused", champ_select_state(), SelectChampion{999},
       {{R"(PATCH /lol-champ-select/v1/session/actions/11 {"championId":999})",
         client_refusal(500, "Invalid championId")}},
       "rejected: Invalid championId"},
      {"error body not JSON", champ_select_state(), Reroll{},
       {{"POST /lol-champ-select/v1/session/my-selection/reroll", respond(502, "Bad Gateway")}},
       R"(rejected: "Bad Gateway")"},
      {"2xx body not JSON is success", champ_select_state(), BenchSwap{7},
       {{"POST /lol-champ-select/v1/session/bench/swap/7", json_answer("done")}}, "ok"},
  });
  // A call of its own, since the time limit applies to each case of a list. A timeout is reported
  // as internal, not as rejected, because the client never finished an answer.
  run_cases({{"no answer in time", champ_select_state(), SetSpells{4, 14},
              {{R"(PATCH /lol-champ-select/v1/session/my-selection {"spell1Id":4,"spell2Id":14})", never_completed()}},
              "internal: http: read: timed out"}},
            kStalledAnswerLimit);
}

}  // namespace
}  // namespace tarn::core::testing
