// The device protocol's two hot paths. Sending: a busy State changed in one
// field, diffed against the State last sent and the changed slice written,
// against writing the full snapshot. Reading: device messages read into
// commands, against nlohmann's parse of the same bytes alone. Prints both
// ratios after the runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ratio_reporter.hpp"
#include "server/protocol/client_msg.hpp"
#include "server/protocol/server_msg.hpp"
#include "server/protocol/state_diff.hpp"
#include "support/sample_state.hpp"

namespace {

using tarn::core::State;

// A full champion select of five a side, its lobby, 100 chat messages and
// 300 friends.
State busy_state() {
  // The arrow on the next line is unchecked, so the sample must come with a chat room.
  State state = tarn::testing::sample_state(5);
  auto& messages = state.chat.room->messages;
  // Starts at the sample's own message count, so the new ids carry on from it: a sample with 3
  // messages gets m3 to m99 and ends with 100.
  for (int i = static_cast<int>(messages.size()); i < 100; ++i) {
    // The remainder by 5 spreads the messages over five senders: message 7 comes from Player2#EUW
    // with id 2345678902, and message 10 from Player0#EUW.
    messages.push_back(tarn::core::Message{"m" + std::to_string(i), 2345678900u + static_cast<std::uint64_t>(i % 5),
                                           "Player" + std::to_string(i % 5) + "#EUW", i % 5 == 0, false,
                                           "message number " + std::to_string(i) + " of the lobby chat",
                                           "2024-06-10T12:01:00.000Z"});
  }
  // Without this the sample's own friends would come on top of the 300.
  state.friends.clear();
  for (int i = 0; i < 300; ++i) {
    // Every third friend is Online and the rest Away, so 100 against 200. The last flag alternates
    // on its own: friend 6 is Online with true, friend 4 Away with true.
    state.friends.push_back(tarn::core::Friend{"puuid-friend-" + std::to_string(i), 3000000000u + static_cast<std::uint64_t>(i),
                                               "Friend" + std::to_string(i) + "#EUW",
                                               i % 3 == 0 ? tarn::core::Availability::Online
                                                          : tarn::core::Availability::Away,
                                               i % 2 == 0});
  }
  return state;
}

const State& sent_state() {
  static const State state = busy_state();
  return state;
}

// The same State one champion-select timer tick later.
const State& latest_state() {
  // Calling sent_state from the initializer fixes the build order, so either function may be
  // called first. The copy is changed before it becomes const.
  static const State state = [] {
    State next = sent_state();
    // The two States differ in this field alone, so all that diff_state finds stems from it. The
    // arrow needs the sample to have a champion select.
    next.champ_select->time_left_ms -= 500;
    return next;
  }();
  return state;
}

// Both States stay constant, so each iteration repeats the same diff and the same writes. The
// newer State is the first argument, the one last sent the second.
void BM_DiffAndWriteChange(benchmark::State& state) {
  for (auto _ : state) {
    for (const auto& slice : tarn::server::diff_state(latest_state(), sent_state())) {
      std::string text = tarn::server::serialize_server_msg(tarn::server::StateMsg{slice});
      // Marks the text as used; otherwise the compiler could drop the work that is being timed.
      benchmark::DoNotOptimize(text);
    }
  }
}
BENCHMARK(BM_DiffAndWriteChange);

// Uses the same State and serializer as BM_DiffAndWriteChange, so the two differ only in how the
// slices are chosen and how many are written.
void BM_WriteFullSnapshot(benchmark::State& state) {
  for (auto _ : state) {
    for (const auto& slice : tarn::server::full_state(latest_state())) {
      std::string text = tarn::server::serialize_server_msg(tarn::server::StateMsg{slice});
      benchmark::DoNotOptimize(text);
    }
  }
}
BENCHMARK(BM_WriteFullSnapshot);

// Device messages of each shape: both forms, small and larger commands, and
// one the desktop answers "unsupported".
const std::vector<std::string>& device_messages() {
  static const std::vector<std::string> texts = {
      R"({"type":"command","id":1,"cmd":{"cmd":"lock_in"}})",
      R"({"type":"command","id":2,"cmd":{"cmd":"select_champion","champion_id":157}})",
      R"({"id":3,"cmd":{"cmd":"set_positions","first":"middle","second":"jungle"},"type":"command"})",
      R"({"type":"command","id":4,"cmd":{"cmd":"send_chat","body":"gl hf, I'll go mid if nobody minds \u2014 thanks!"}})",
      R"({"type":"command","id":5,"cmd":{"cmd":"save_rune_page","page":{"id":1934567,"name":"Conqueror mid","primary_style":8000,"sub_style":8400,"perks":[8010,9111,9104,8299,8444,8242,5008,5008,5002],"editable":true}}})",
      R"(["command",6,{"cmd":"swap","kind":"pick_order","id":12,"action":"accept"}])",
      R"({"type":"command","id":7,"cmd":{"cmd":"teleport","where":"base"}})",
  };
  return texts;
}

void BM_ReadDeviceMessages(benchmark::State& state) {
  for (auto _ : state) {
    // One iteration reads the whole list, so the reported time is for seven messages, not one.
    // SetItemsProcessed and print_ratios both take the list's size into account.
    for (const std::string& text : device_messages()) {
      auto message = tarn::server::read_device_message(text);
      // An error drops this run from RatioReporter, so print_ratios then leaves out the line about
      // reading. The unsupported teleport command must therefore not come back as a violation.
      if (std::holds_alternative<tarn::server::ProtocolViolation>(message)) state.SkipWithError("a message closes");
      benchmark::DoNotOptimize(message);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(device_messages().size()));
}
BENCHMARK(BM_ReadDeviceMessages);

void BM_NlohmannParseOnly(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& text : device_messages()) {
      // The last argument turns exceptions off: bad text gives a discarded value, which the next
      // line checks.
      auto value = nlohmann::json::parse(text, nullptr, false);
      if (value.is_discarded()) state.SkipWithError("a message does not parse");
      benchmark::DoNotOptimize(value);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(device_messages().size()));
}
BENCHMARK(BM_NlohmannParseOnly);

// The names must match the benchmark functions exactly. Each pair is printed on its own, so a
// command line that selects only one pair still gets its line.
void print_ratios(const tarn::bench::RatioReporter& reporter) {
  const auto diff = reporter.time_of("BM_DiffAndWriteChange");
  const auto full = reporter.time_of("BM_WriteFullSnapshot");
  if (diff && full) {
    std::printf("one changed field: diff and write %.0f ns, full snapshot %.0f ns; snapshot / diff = %.1f\n", *diff,
                *full, *full / *diff);
  }
  const auto read = reporter.time_of("BM_ReadDeviceMessages");
  const auto parse = reporter.time_of("BM_NlohmannParseOnly");
  if (read && parse) {
    const double count = static_cast<double>(device_messages().size());
    // The time is in nanoseconds for the whole list: 7 messages in 14000 ns make 500000 a second.
    const double read_rate = count / (*read / 1e9);
    const double parse_rate = count / (*parse / 1e9);
    // A ratio of rates, so higher is better for our reader: 0.50 means that it takes twice as long
    // as the parse alone.
    std::printf("device messages read %.0f/s; nlohmann parse alone %.0f/s; read / parse speed = %.2f\n", read_rate,
                parse_rate, read_rate / parse_rate);
  }
}

}  // namespace

int main(int argc, char** argv) { return tarn::bench::run_and_compare(argc, argv, print_ratios); }
