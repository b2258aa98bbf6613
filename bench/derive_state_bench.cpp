// Deriving the whole view from a store in the middle of a ten-player draft
// (with a five-member lobby, 100 chat messages and 300 friends beside it),
// against parsing the JSON texts of the same values alone. Prints the ratio
// after the runs: a derivation should cost well under one parse.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "common/json.hpp"
#include "core/raw/raw.hpp"
#include "core/raw/raw_store.hpp"
#include "core/view/derive.hpp"
#include "ratio_reporter.hpp"
#include "support/league_fixtures.hpp"

namespace {

namespace league = tarn::testing::league;
using tarn::json::Value;

// Each value the derivation reads, as (path, JSON text); the chat messages
// and friends are the core's side data and have no path.
const std::vector<std::pair<std::string, std::string>>& stored_texts() {
  // filled_core uses each first element as the store key, except for "messages" and "friends",
  // which it compares by name. A label changed here must change there too, or its value would go
  // into the raw store instead of the side data.
  static const std::vector<std::pair<std::string, std::string>> texts{
      {"/lol-gameflow/v1/gameflow-phase", tarn::json::dump(league::gameflow_phase("ChampSelect"))},
      {"/lol-gameflow/v1/session", tarn::json::dump(league::gameflow_session(440))},
      {"/lol-game-queues/v1/queues", tarn::json::dump(league::game_queues())},
      {"/lol-lobby/v2/lobby", tarn::json::dump(league::flex_lobby(5))},
      {"/lol-lobby/v2/received-invitations", tarn::json::dump(league::received_invitations())},
      {"/lol-champ-select/v1/session", tarn::json::dump(league::draft_session(league::DraftStage::LocalPick))},
      {"/lol-champ-select/v1/skin-carousel-skins", tarn::json::dump(league::skin_carousel())},
      {"/lol-champ-select/v1/pickable-champion-ids", tarn::json::dump(league::champion_ids({1, 103, 266, 412}))},
      {"/lol-champ-select/v1/bannable-champion-ids", tarn::json::dump(league::champion_ids({1, 55, 103, 157}))},
      {"/lol-champ-select/v1/disabled-champion-ids", tarn::json::dump(league::champion_ids({950}))},
      {"/lol-perks/v1/pages", tarn::json::dump(league::rune_pages())},
      {"/lol-perks/v1/currentpage", tarn::json::dump(league::current_rune_page())},
      {"messages", tarn::json::dump(league::lobby_messages(100))},
      {"friends", tarn::json::dump(league::friends(300))},
  };
  return texts;
}

// Counts the JSON texts only, not their paths. Both benchmarks report it as their bytes per
// iteration, so their throughputs share one base.
std::size_t total_bytes() {
  std::size_t bytes = 0;
  for (const auto& [path, text] : stored_texts()) bytes += text.size();
  return bytes;
}

// The two inputs of derive_state, kept together so that one call can prepare both before timing
// starts.
struct Core {
  tarn::core::RawStore raw;
  tarn::core::SideData side;
};

// Fills the store from the very texts that BM_ParseStoredTexts parses, so both benchmarks cover
// the same values. Every text must parse, and the two side lists must read as their record types,
// since the results are dereferenced without a test.
Core filled_core() {
  Core core;
  for (const auto& [path, text] : stored_texts()) {
    Value value = *tarn::json::parse(text);
    // Messages and friends become typed records here, ahead of the timed loop, so turning their
    // JSON into records is not part of the derivation's time.
    if (path == "messages") {
      core.side.chat.messages = *tarn::json::read<std::vector<tarn::core::RawMessage>>(value);
    } else if (path == "friends") {
      core.side.chat.friends = *tarn::json::read<std::vector<tarn::core::RawFriend>>(value);
    } else {
      core.raw.set(path, std::move(value));
    }
  }
  // The connection, session state, room id and playable champions have no stored text. They are
  // set by hand, and neither total_bytes nor the parse benchmark counts them.
  core.side.connection = tarn::core::ConnectionInfo{.locale = "en_GB", .region = "EUW", .game_version = "14.11.1"};
  core.side.chat.session_state = "connected";
  core.side.chat.room_id = league::kLobbyChatRoom;
  core.side.playable = {1, 103, 266, 412};
  return core;
}

void BM_DeriveState(benchmark::State& state) {
  // Filled once outside the loop and const, so parsing and storing stay untimed and each iteration
  // derives from the same inputs.
  const Core core = filled_core();
  for (auto _ : state) {
    tarn::core::State view = tarn::core::derive_state(core.raw, core.side);
    // A view without its champion select, lobby, chat room or friends would have skipped part of
    // the work, and its time would make the ratio look better than it is. The run is therefore
    // marked as failed.
    if (!view.champ_select || !view.lobby || !view.chat.room || view.friends.empty()) {
      state.SkipWithError("the view misses a part");
    }
    benchmark::DoNotOptimize(view);
  }
  // These are the bytes of the source texts, not bytes that derive_state reads. They make the rate
  // comparable with that of BM_ParseStoredTexts.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(total_bytes()));
}
BENCHMARK(BM_DeriveState);

// One iteration parses the whole set of texts, to match one whole derivation. Each parsed value is
// also destroyed within the iteration, so freeing it is timed too.
void BM_ParseStoredTexts(benchmark::State& state) {
  for (auto _ : state) {
    for (const auto& [path, text] : stored_texts()) {
      auto value = tarn::json::parse(text);
      if (!value) state.SkipWithError("a stored text does not parse");
      benchmark::DoNotOptimize(value);
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(total_bytes()));
}
BENCHMARK(BM_ParseStoredTexts);

void print_ratio(const tarn::bench::RatioReporter& reporter) {
  const auto derive = reporter.time_of("BM_DeriveState");
  const auto parse = reporter.time_of("BM_ParseStoredTexts");
  // The ratio needs both times, so nothing is printed when either is absent. With 50000 ns to
  // derive and 200000 ns to parse it prints 0.25, a quarter of a parse.
  if (!derive || !parse) return;
  std::printf("stored texts: %zu bytes; derive_state %.0f ns, parse %.0f ns; derive / parse = %.2f\n",
              total_bytes(), *derive, *parse, *derive / *parse);
}

}  // namespace

int main(int argc, char** argv) { return tarn::bench::run_and_compare(argc, argv, print_ratio); }
