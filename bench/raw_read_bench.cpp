// Reading a champion-select session out of the store as a RawChampSelect,
// against parsing the same JSON text into a value. Prints the ratio after the
// runs: how many typed reads cost as much as one parse.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "common/json.hpp"
#include "ratio_reporter.hpp"
#include "core/raw/raw.hpp"
#include "core/raw/raw_store.hpp"

namespace {

using tarn::json::Value;

// The store is written and read under this one key.
constexpr std::string_view kSessionPath = "/lol-champ-select/v1/session";

// Allies carry a name, puuid and summoner id; for opponents these are empty or 0, and the
// visibility is HIDDEN. Numbers derive from the cell: ally 2 gets champion 102, skin 102003 and
// second spell 14, opponent 7 gets champion 107, skin 107003 and second spell 12.
Value player(int cell, bool ally) {
  // A brace list whose elements are all pairs that start with a string becomes a JSON object; one
  // element of another shape would turn the whole list into an array.
  return Value{
      {"assignedPosition", ally ? std::string("middle") : std::string()},
      {"cellId", cell},
      {"championId", 100 + cell},
      {"championPickIntent", 0},
      {"entitledFeatureType", ""},
      {"gameName", ally ? "Player" + std::to_string(cell) : std::string()},
      {"internalName", ""},
      {"nameVisibilityType", ally ? "VISIBLE" : "HIDDEN"},
      {"obfuscatedPuuid", ""},
      {"obfuscatedSummonerId", 0},
      {"playerAlias", ""},
      {"playerType", "PLAYER"},
      {"puuid", ally ? "0b6f8c2e-3d1a-5f7e-9a4b-" + std::to_string(100000000000 + cell) : std::string()},
      {"selectedSkinId", (100 + cell) * 1000 + 3},
      {"spell1Id", 4},
      {"spell2Id", cell % 2 == 0 ? 14 : 12},
      {"summonerId", ally ? 2345678900 + cell : 0},
      {"tagLine", ally ? "EUW" : ""},
      {"team", ally ? 1 : 2},
      {"wardSkinId", -1},
  };
}

// Only a completed action names a champion, 200 plus its id, so ban 1 bans 201. Cells 0 to 4 are
// the allied side. The turn cycles from 1 to 5 with the id: id 4 gives 5, id 5 gives 1.
Value action(int id, int cell, const char* type, bool done, bool current) {
  return Value{
      {"actorCellId", cell},  {"championId", done ? 200 + id : 0}, {"completed", done},
      {"id", id},             {"isAllyAction", cell < 5},          {"isInProgress", current},
      {"pickTurn", id % 5 + 1}, {"type", type},
  };
}

Value swap(int id, int cell, const char* state) { return Value{{"cellId", cell}, {"id", id}, {"state", state}}; }

// A session half-way through picks: ten players, a ban group, four pick
// groups, bans on both sides, offers of every kind and a bench.
std::string champ_select_text() {
  Value my_team = Value::array();
  Value their_team = Value::array();
  for (int cell = 0; cell < 5; ++cell) my_team.push_back(player(cell, true));
  for (int cell = 5; cell < 10; ++cell) their_team.push_back(player(cell, false));

  Value actions = Value::array();
  Value bans = Value::array();
  int id = 1;
  // The id counter runs on into the pick groups, which keeps action ids unique over the session:
  // bans take 1 to 10, picks start at 11.
  for (int cell = 0; cell < 10; ++cell) bans.push_back(action(id++, cell, "ban", true, false));
  actions.push_back(bans);
  // First and last cell of each group, both included: {0, 5} makes six picks and the others two
  // each, so the picks take ids 11 to 22.
  const int pick_groups[][2] = {{0, 5}, {5, 6}, {1, 2}, {6, 7}};
  for (const auto& cells : pick_groups) {
    Value group = Value::array();
    // Cells below 6 have completed their pick and cell 6 is in progress. Cell 7 is neither, so its
    // action carries champion 0.
    for (int cell = cells[0]; cell <= cells[1]; ++cell) group.push_back(action(id++, cell, "pick", cell < 6, cell == 6));
    actions.push_back(group);
  }

  Value trades = Value::array();
  Value pick_order_swaps = Value::array();
  Value position_swaps = Value::array();
  // The offsets keep ids apart between the three kinds: cell 3 gets trade 3, pick-order swap 13
  // and position swap 23.
  for (int cell = 1; cell < 5; ++cell) {
    trades.push_back(swap(cell, cell, "AVAILABLE"));
    pick_order_swaps.push_back(swap(10 + cell, cell, "INVALID"));
    position_swaps.push_back(swap(20 + cell, cell, "AVAILABLE"));
  }

  Value bench = Value::array();
  for (int champion : {1, 22, 51, 89, 412}) bench.push_back(Value{{"championId", champion}, {"isPriority", false}});

  // The two ban lists repeat the champions of the ban actions: ids 1 to 5 belong to cells 0 to 4
  // and give 201 to 205, ids 6 to 10 give 206 to 210. Change one and the other has to follow.
  const Value session{
      {"actions", actions},
      {"allowBattleBoost", false},
      {"allowDuplicatePicks", false},
      {"allowLockedEvents", false},
      {"allowRerolling", true},
      {"allowSkinSelection", true},
      {"bans", Value{{"myTeamBans", {201, 202, 203, 204, 205}}, {"numBans", 10}, {"theirTeamBans", {206, 207, 208, 209, 210}}}},
      {"benchChampions", bench},
      {"benchEnabled", true},
      {"boostableSkinCount", 1},
      {"chatDetails", Value{{"mucJwtDto", Value{{"channelClaim", ""}, {"domain", ""}, {"jwt", ""}, {"targetRegion", ""}}},
                            {"multiUserChatId", "c1~0bf83e7acf9b51c59a4b"},
                            {"multiUserChatPassword", "0bf83e7acf9b51c5"}}},
      {"counter", 42},
      {"gameId", 6912345678},
      {"hasSimultaneousBans", true},
      {"hasSimultaneousPicks", false},
      {"isCustomGame", false},
      {"isSpectating", false},
      {"localPlayerCellId", 2},
      {"lockedEventIndex", -1},
      {"myTeam", my_team},
      {"pickOrderSwaps", pick_order_swaps},
      {"positionSwaps", position_swaps},
      {"queueId", 420},
      {"recoveryCounter", 0},
      {"rerollsRemaining", 1},
      {"skipChampionSelect", false},
      {"theirTeam", their_team},
      {"timer", Value{{"adjustedTimeLeftInPhase", 29893}, {"internalNowInEpochMs", 1718000000000},
                      {"isInfinite", false}, {"phase", "BAN_PICK"}, {"totalTimeInPhase", 30000}}},
      {"trades", trades},
  };
  return tarn::json::dump(session);
}

// Built once and shared, so the store is filled from the same bytes that the other benchmark
// parses.
const std::string& session_text() {
  static const std::string text = champ_select_text();
  return text;
}

void BM_ReadStoredChampSelect(benchmark::State& state) {
  tarn::core::RawStore store;
  // Parsing and storing happen before the loop, so only the typed read is timed. The parse result
  // is dereferenced unchecked, which relies on the text coming straight from dump.
  store.set(kSessionPath, *tarn::json::parse(session_text()));
  for (auto _ : state) {
    auto session = store.get<tarn::core::RawChampSelect>(kSessionPath);
    if (!session) state.SkipWithError("the session does not read");
    benchmark::DoNotOptimize(session);
  }
  // The typed read goes through no text; counting the text's size anyway gives both benchmarks a
  // byte rate over the same amount.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(session_text().size()));
}
BENCHMARK(BM_ReadStoredChampSelect);

void BM_ParseChampSelectText(benchmark::State& state) {
  for (auto _ : state) {
    auto value = tarn::json::parse(session_text());
    // As in the other benchmark, an error keeps the run out of RatioReporter, and print_ratio then
    // prints nothing.
    if (!value) state.SkipWithError("the session text does not parse");
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(session_text().size()));
}
BENCHMARK(BM_ParseChampSelectText);

void print_ratio(const tarn::bench::RatioReporter& reporter) {
  const auto read = reporter.time_of("BM_ReadStoredChampSelect");
  const auto parse = reporter.time_of("BM_ParseChampSelectText");
  // The ratio needs both times; either is missing when the command line filters its benchmark out
  // or its run failed.
  if (!read || !parse) return;
  // With a read of 20000 ns and a parse of 60000 ns this prints 3.00: three typed reads for one
  // parse.
  std::printf("session text: %zu bytes; typed read %.0f ns, parse %.0f ns; parse / read = %.2f\n",
              session_text().size(), *read, *parse, *parse / *read);
}

}  // namespace

int main(int argc, char** argv) { return tarn::bench::run_and_compare(argc, argv, print_ratio); }
