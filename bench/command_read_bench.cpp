// Device commands read from their JSON text (document parse, then the command
// reader) against nlohmann's parse of the same texts alone. Prints both rates
// and their ratio after the runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/json_document.hpp"
#include "core/commands/command_reader.hpp"
#include "ratio_reporter.hpp"

namespace {

// One text of each kind a device sends: unit and struct variants, both forms,
// a rune page and a chat line.
const std::vector<std::string>& command_texts() {
  static const std::vector<std::string> texts = {
      R"({"cmd":"kick","summoner_id":2345678901})",
      R"({"cmd":"lock_in"})",
      R"({"cmd":"select_champion","champion_id":157})",
      R"({"cmd":"set_positions","first":"middle","second":"jungle"})",
      R"({"cmd":"swap","kind":"pick_order","id":12,"action":"accept"})",
      R"({"cmd":"send_chat","body":"gl hf, I'll go mid if nobody minds \u2014 thanks!"})",
      R"({"cmd":"create_custom_lobby","preset_id":1,"name":"Friday 5v5","password":"","team_size":5,"spectator_policy":"AllAllowed"})",
      R"({"cmd":"save_rune_page","page":{"id":1934567,"name":"Conqueror mid","primary_style":8000,"sub_style":8400,"perks":[8010,9111,9104,8299,8444,8242,5008,5008,5002],"editable":true,"current":true}})",
      R"(["set_spells",4,14])",
      R"(["accept_ready_check"])",
  };
  return texts;
}

void BM_ReadCommands(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& text : command_texts()) {
      auto document = tarn::json::parse_document(text);
      if (!document) state.SkipWithError("a command text does not parse");
      auto command = tarn::core::deserialize_command(document->root());
      if (!command) state.SkipWithError("a command does not read");
      benchmark::DoNotOptimize(command);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(command_texts().size()));
}
BENCHMARK(BM_ReadCommands);

void BM_NlohmannParseOnly(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& text : command_texts()) {
      auto value = nlohmann::json::parse(text, nullptr, false);
      if (value.is_discarded()) state.SkipWithError("a command text does not parse");
      benchmark::DoNotOptimize(value);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(command_texts().size()));
}
BENCHMARK(BM_NlohmannParseOnly);

void print_ratio(const tarn::bench::RatioReporter& reporter) {
  const auto read = reporter.time_of("BM_ReadCommands");
  const auto parse = reporter.time_of("BM_NlohmannParseOnly");
  if (!read || !parse) return;
  const double count = static_cast<double>(command_texts().size());
  // Times are in nanoseconds per batch of texts.
  const double read_rate = count / (*read / 1e9);
  const double parse_rate = count / (*parse / 1e9);
  std::printf("commands read %.0f/s; nlohmann parse alone %.0f texts/s; read / parse speed = %.2f\n", read_rate,
              parse_rate, read_rate / parse_rate);
}

}  // namespace

int main(int argc, char** argv) { return tarn::bench::run_and_compare(argc, argv, print_ratio); }
