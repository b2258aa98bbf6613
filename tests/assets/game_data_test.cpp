// Reading the League client's game-data documents: absent keys, null, the
// array form, integer widths, and all-or-nothing documents.
#include "assets/game_data.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/json.hpp"
#include "support/game_data_fixture.hpp"

namespace tarn::assets {
namespace {

// On a failed parse the EXPECT records the text and a default Value comes back, so the caller
// carries on and nothing dereferences a failed result.
json::Value value_of(const std::string& text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value) << text;
  return value ? *value : json::Value();
}

// Turns a read into one string, "no error" on success, so passing and failing reads fit the same
// column of a case table. T has to be named at the call because the text gives nothing to deduce
// it from.
template <class T>
std::string error_of(const std::string& text) {
  auto read = json::read<T>(value_of(text));
  return read ? "no error" : read.error().description;
}

TEST(GameDataRecords, ReadRealShapedDocumentsAndSkipUndeclaredKeys) {
  auto champions = json::read<std::vector<RawChampionSummary>>(testing::champion_summary_document(3));
  ASSERT_TRUE(champions) << champions.error().description;
  // The fixture is asked for 3 champions but four records come back: the "None" entry with id -1
  // stands in front. A signed id is needed to hold it.
  ASSERT_EQ(champions->size(), 4u);
  EXPECT_EQ(champions->front(), (RawChampionSummary{-1, "None", "None", "/lol-game-data/assets/v1/champion-icons/-1.png"}));

  auto spells = json::read<std::vector<RawSpell>>(testing::summoner_spells_document(2));
  ASSERT_TRUE(spells) << spells.error().description;
  EXPECT_EQ(spells->at(0).id, 2);
  EXPECT_EQ(spells->at(0).game_modes.size(), 7u);
  EXPECT_EQ(spells->at(0).icon_path, "/lol-game-data/assets/DATA/Spells/Icons2D/Summoner_2.png");

  auto perks = json::read<std::vector<RawPerk>>(testing::perks_document(12));
  ASSERT_TRUE(perks) << perks.error().description;
  // No size check comes first, so at() does that work: a vector shorter than twelve throws, where
  // [] would read past the end.
  EXPECT_EQ(perks->at(11).id, 8011);
  EXPECT_EQ(perks->at(11).short_desc, "Hitting an enemy champion 3 consecutive times makes them vulnerable.");

  auto styles = json::read<RawPerkStyles>(testing::perk_styles_document(2));
  ASSERT_TRUE(styles) << styles.error().description;
  ASSERT_EQ(styles->styles.size(), 2u);
  const RawPerkStyle& precision = styles->styles[0];
  EXPECT_EQ(precision.id, 8000u);
  // Vectors compare element by element, so the order of the document is checked too. The style's
  // own id, 8000, is among its sub-styles and is kept.
  EXPECT_EQ(precision.allowed_sub_styles, (std::vector<std::uint32_t>{8000, 8100, 8200, 8300, 8400}));
  ASSERT_EQ(precision.slots.size(), 7u);
  EXPECT_EQ(precision.slots[0], (RawPerkSlot{"kKeyStone", {8005, 8006, 8007, 8008}}));
  EXPECT_EQ(precision.default_perks.size(), 9u);

  auto champion = json::read<RawChampion>(testing::champion_document(266, 3));
  ASSERT_TRUE(champion) << champion.error().description;
  ASSERT_EQ(champion->skins.size(), 3u);
  EXPECT_EQ(champion->skins[1].tile_path, "/lol-game-data/assets/ASSETS/Characters/Champion/Skins/Skin1/Tile.jpg");
  EXPECT_EQ(champion->skins[1].chromas.at(1), (RawChroma{2660012, "/lol-game-data/assets/v1/champion-chroma-images/2660012.png"}));
  EXPECT_TRUE(champion->skins[0].chromas.empty());
}

// An absent key is no error: the field keeps its default, so "{}" and "[]" both read as a default
// record. This differs from a key that is present with null, which the next test expects to fail.
TEST(GameDataRecords, AbsentKeysTakeDefaultsAndArraysReadByPosition) {
  auto no_alias = json::read<RawChampionSummary>(value_of(R"({"id":266,"name":"Aatrox"})"));
  ASSERT_TRUE(no_alias);
  EXPECT_EQ(*no_alias, (RawChampionSummary{266, "Aatrox", "", ""}));
  EXPECT_EQ(json::read<RawChampionSummary>(value_of(R"({"name":"X"})"))->id, 0);
  // In the array form the position picks the field: id, then name, alias and icon path. Two
  // elements fill the first two, and the rest stay empty strings.
  EXPECT_EQ(*json::read<RawChampionSummary>(value_of(R"([266,"A"])")), (RawChampionSummary{266, "A", "", ""}));
  EXPECT_EQ(*json::read<RawChampionSummary>(value_of("[]")), RawChampionSummary{});
  EXPECT_EQ(*json::read<RawPerkStyles>(value_of("{}")), RawPerkStyles{});
  EXPECT_EQ(*json::read<RawPerkStyles>(value_of("[]")), RawPerkStyles{});
  EXPECT_EQ(*json::read<RawChampion>(value_of("{}")), RawChampion{});
  EXPECT_EQ(json::read<RawChampion>(value_of(R"({"skins":[{"id":1}]})"))->skins.at(0).chromas.size(), 0u);
  // 4294967296 is 2^32, one more than an unsigned 32-bit integer holds, so a spell id has to be
  // read as 64 bits.
  auto big_spell = json::read<RawSpell>(value_of(R"({"id":4294967296})"));
  ASSERT_TRUE(big_spell);
  EXPECT_EQ(big_spell->id, 4294967296);
  // The array form also works with an array inside it: the first element is the type, the second
  // the whole list of perks.
  EXPECT_EQ(*json::read<RawPerkSlot>(value_of(R"(["kStatMod",[5008]])")), (RawPerkSlot{"kStatMod", {5008}}));
}

// One bad field fails the read of everything around it. In the first case the record with id 1 is
// sound, but the null name in the second leaves no vector at all.
TEST(GameDataRecords, NullWrongKindsAndOutOfRangeIdsFailTheWholeDocument) {
  struct Case {
    std::string error;
    std::string actual;
  };
  // The reads run while this table is built, before the loop compares anything. The range cases
  // sit just past each limit: 2147483648 is 2^31 for i32, 4294967296 is 2^32 for u32, and
  // 9223372036854775808 is 2^63 for i64. 266.0 and 2.66e2 are both refused as floating point
  // although their value is whole. Five elements are one too many for a record of four fields. In
  // the last case null passes because its key is undeclared.
  const std::vector<Case> cases = {
      {"invalid type: null, expected a string",
       error_of<std::vector<RawChampionSummary>>(R"([{"id":1,"name":"A"},{"id":2,"name":null}])")},
      {"invalid type: floating point `266.0`, expected i32", error_of<RawChampionSummary>(R"({"id":266.0})")},
      {"invalid type: floating point `266.0`, expected i32", error_of<RawChampionSummary>(R"({"id":2.66e2})")},
      {"invalid type: string \"266\", expected i32", error_of<RawChampionSummary>(R"({"id":"266"})")},
      {"invalid value: integer `2147483648`, expected i32", error_of<RawChampionSummary>(R"({"id":2147483648})")},
      {"invalid type: map, expected a sequence", error_of<std::vector<RawChampionSummary>>("{}")},
      {"invalid type: null, expected struct RawChampionSummary", error_of<RawChampionSummary>("null")},
      {"invalid type: string \"x\", expected struct RawSpell", error_of<RawSpell>(R"("x")")},
      {"invalid type: integer `1`, expected struct RawPerk", error_of<RawPerk>("1")},
      {"invalid type: boolean `true`, expected struct RawPerkStyles", error_of<RawPerkStyles>("true")},
      {"invalid type: null, expected struct RawPerkStyle", error_of<RawPerkStyles>(R"({"styles":[null]})")},
      {"invalid type: null, expected struct RawPerkSlot",
       error_of<RawPerkStyles>(R"({"styles":[{"slots":[null]}]})")},
      {"invalid type: null, expected struct RawSkin", error_of<RawChampion>(R"({"skins":[null]})")},
      {"invalid type: null, expected struct RawChroma", error_of<RawChampion>(R"({"skins":[{"chromas":[null]}]})")},
      {"invalid type: null, expected struct RawChampion", error_of<RawChampion>("null")},
      {"invalid type: null, expected a sequence", error_of<RawPerkStyles>(R"({"styles":null})")},
      {"invalid type: null, expected a sequence", error_of<RawChampion>(R"({"skins":[{"chromas":null}]})")},
      {"invalid value: integer `-1`, expected u32", error_of<RawPerkStyles>(R"({"styles":[{"id":-1}]})")},
      {"invalid value: integer `4294967296`, expected u32",
       error_of<RawPerkStyles>(R"({"styles":[{"id":4294967296}]})")},
      {"invalid value: integer `-5`, expected u32", error_of<RawPerkStyles>(R"({"styles":[{"defaultPerks":[-5]}]})")},
      {"invalid value: integer `-5`, expected u32",
       error_of<RawPerkStyles>(R"({"styles":[{"allowedSubStyles":[8100,-5]}]})")},
      {"invalid value: integer `-5`, expected u32",
       error_of<RawPerkStyles>(R"({"styles":[{"slots":[{"perks":[-5]}]}]})")},
      {"invalid value: integer `9223372036854775808`, expected i64",
       error_of<RawSpell>(R"({"id":9223372036854775808})")},
      {"invalid length 5, expected fewer elements in array", error_of<RawChampionSummary>(R"([1,"a","b","c","d"])")},
      {"no error", error_of<RawSpell>(R"({"id":4,"unknown":null,"other":{"a":[1]},"gameModes":[]})")},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.error);
}

}  // namespace
}  // namespace tarn::assets
