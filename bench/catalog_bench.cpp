// The asset catalog at full size (170 champions, 60 spells, 200 perks and 5
// styles, shaped like the League client's answers): building it from the
// game-data texts against parsing those texts alone, and reading the stored
// catalog file against parsing its text alone. Prints both ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "assets/build.hpp"
#include "assets/catalog.hpp"
#include "assets/game_data.hpp"
#include "common/json.hpp"
#include "ratio_reporter.hpp"
#include "support/game_data_fixture.hpp"

namespace {

using namespace tarn;

// Both game-data benchmarks work from these same four texts, so their ratio compares equal input.
// Each member is generated and dumped once, when the struct is constructed.
struct GameDataTexts {
  std::string champions = json::dump(testing::champion_summary_document(170));
  std::string spells = json::dump(testing::summoner_spells_document(60));
  std::string perks = json::dump(testing::perks_document(200));
  std::string styles = json::dump(testing::perk_styles_document(5));

  std::size_t size() const { return champions.size() + spells.size() + perks.size() + styles.size(); }
};

// The texts are built on the first call and kept until the program ends; later calls hand back the
// same object.
const GameDataTexts& game_data() {
  static const GameDataTexts texts;
  return texts;
}

// Parse and read one document as the League client layer's typed GET does.
template <class T>
T read_document(const std::string& text) {
  // The text must parse and must read as T, because both results are dereferenced without a test.
  auto value = json::parse(text);
  auto record = json::read<T>(*value);
  // The move is needed because returning a dereferenced result would otherwise copy the whole
  // record.
  return std::move(*record);
}

assets::Data build_data() {
  const auto& texts = game_data();
  // The styles are read ahead of the call because only the list inside their document is passed
  // on; the other three documents are lists themselves and go in whole.
  auto styles = read_document<assets::RawPerkStyles>(texts.styles);
  auto [catalog, index] = assets::build_catalog(
      "14.23.1", "en_US", read_document<std::vector<assets::RawChampionSummary>>(texts.champions),
      read_document<std::vector<assets::RawSpell>>(texts.spells),
      read_document<std::vector<assets::RawPerk>>(texts.perks), std::move(styles.styles));
  // Names from a structured binding are not moved implicitly, so without these moves the catalog
  // and index would be copied inside the timed build.
  return assets::Data{std::move(catalog), std::move(index)};
}

// The first call runs a full build and serializes it. The benchmarks fetch the text before their
// loops, which keeps that work out of their times.
const std::string& catalog_file_text() {
  static const std::string text = assets::serialize_data(build_data());
  return text;
}

// Each iteration parses the four texts, reads them into records, builds the catalog and destroys
// it again, so the parse that BM_ParseGameData times alone is part of this time too.
void BM_BuildCatalog(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(build_data());
}
BENCHMARK(BM_BuildCatalog);

void BM_ParseGameData(benchmark::State& state) {
  const auto& texts = game_data();
  for (auto _ : state) {
    // Pointers, because a braced list of strings would copy all four texts on every iteration.
    for (const std::string* text : {&texts.champions, &texts.spells, &texts.perks, &texts.styles}) {
      benchmark::DoNotOptimize(json::parse(*text));
    }
  }
}
BENCHMARK(BM_ParseGameData);

void BM_ReadCatalogFile(benchmark::State& state) {
  const std::string& text = catalog_file_text();
  for (auto _ : state) benchmark::DoNotOptimize(assets::deserialize_data(text));
}
BENCHMARK(BM_ReadCatalogFile);

void BM_ParseCatalogFile(benchmark::State& state) {
  const std::string& text = catalog_file_text();
  for (auto _ : state) benchmark::DoNotOptimize(json::parse(text));
}
BENCHMARK(BM_ParseCatalogFile);

// The names looked up must match the benchmark functions above. Each line needs both of its times
// and is left out otherwise, independently of the other. A build of 3000000 ns against a parse of
// 2000000 ns prints 1.50, meaning that reading and building add half a parse.
void print_ratios(const bench::RatioReporter& reporter) {
  const auto build = reporter.time_of("BM_BuildCatalog");
  const auto parse = reporter.time_of("BM_ParseGameData");
  const auto read = reporter.time_of("BM_ReadCatalogFile");
  const auto parse_file = reporter.time_of("BM_ParseCatalogFile");
  if (build && parse) {
    std::printf("game data: %zu bytes; build %.0f ns, parse alone %.0f ns; build / parse = %.2f\n", game_data().size(),
                *build, *parse, *build / *parse);
  }
  if (read && parse_file) {
    std::printf("catalog file: %zu bytes; read %.0f ns, parse alone %.0f ns; read / parse = %.2f\n",
                catalog_file_text().size(), *read, *parse_file, *read / *parse_file);
  }
}

}  // namespace

int main(int argc, char** argv) { return tarn::bench::run_and_compare(argc, argv, print_ratios); }
