// The catalog build: what it drops, which icon wins, how the lists are
// ordered, and a build from documents shaped like the client's.
#include "assets/build.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/game_data_fixture.hpp"

namespace tarn::assets {
namespace {

// Feeds small hand-made records to build_catalog and convert_perk_slots and compares the returned
// catalog and icon index with expected values. The helper functions fill the fields a test does
// not care about with fixed text, so a call shows just the id, name or icon that matters, and the
// two list helpers reduce a result to one column. The cases go through id filtering, icon
// precedence, ordering and slot kinds, and the last one parses generated JSON documents into raw
// records before it builds from them.
RawChampionSummary champion(std::int32_t id, std::string name, std::string icon = "") {
  return {id, std::move(name), "alias", std::move(icon)};
}

RawSpell spell(std::int64_t id, std::string icon = "") { return {id, "S", {"CLASSIC"}, std::move(icon)}; }

RawPerk perk(std::int64_t id, std::string icon = "") { return {id, "P", "d", std::move(icon)}; }

RawPerkStyle style(std::uint32_t id, std::string icon, std::vector<RawPerkSlot> slots = {}) {
  return {id, "Style", std::move(icon), {8100}, std::move(slots), {1, 2}};
}

template <class Record>
std::vector<std::string> names(const std::vector<Record>& records) {
  std::vector<std::string> list;
  for (const auto& record : records) list.push_back(record.name);
  return list;
}

// Meant for spells, perks and styles, whose catalog ids fit 32 unsigned bits. Champion ids are
// signed and -1 would come out as 4294967295 here, so the tests compare champions by name or by
// element instead.
template <class Record>
std::vector<std::uint32_t> ids(const std::vector<Record>& records) {
  std::vector<std::uint32_t> list;
  for (const auto& record : records) list.push_back(record.id);
  return list;
}

TEST(BuildCatalog, EmptyInputGivesAnEmptyCatalog) {
  auto [catalog, index] = build_catalog("14.23", std::nullopt, {}, {}, {}, {});
  // Comparing with a default catalog that has just the version set also proves that the locale
  // stays absent and that no list gains an entry.
  Catalog empty;
  empty.game_version = "14.23";
  EXPECT_EQ(catalog, empty);
  EXPECT_EQ(index, Index{});
}

TEST(BuildCatalog, DropsUnusableIdsFromListAndIndex) {
  // The raw ids are 64 bits wide for spells and perks, the catalog's are 32. So 4294967295 is the
  // last id that fits, and 4294967296 must be dropped rather than wrap round to 0, where it would
  // collide with the real id 0. Champions follow another rule: 0 goes as well as -1, while spell 0
  // and perk 0 stay.
  auto [catalog, index] = build_catalog(
      "14.23", "en_US", {champion(0, "Zero"), champion(-1, "None"), champion(1, "One", "/c1.png")},
      {spell(-1), spell(0, "/s0.png"), spell(4294967295, "/smax.png"), spell(4294967296)},
      {perk(-1), perk(4294967296), perk(0, "/p0.png"), perk(4294967295, "/pmax.png")}, {});
  EXPECT_EQ(catalog.locale, "en_US");
  EXPECT_EQ(catalog.champions, (std::vector<CatalogChampion>{{1, "One", "alias"}}));
  EXPECT_EQ(index.champion_icons, (std::unordered_map<std::int32_t, std::string>{{1, "/c1.png"}}));
  EXPECT_EQ(ids(catalog.spells), (std::vector<std::uint32_t>{0, 4294967295u}));
  EXPECT_EQ(index.spells, (std::unordered_map<std::uint32_t, std::string>{{0, "/s0.png"}, {4294967295u, "/smax.png"}}));
  EXPECT_EQ(ids(catalog.perks), (std::vector<std::uint32_t>{0, 4294967295u}));
  EXPECT_EQ(index.perks, (std::unordered_map<std::uint32_t, std::string>{{0, "/p0.png"}, {4294967295u, "/pmax.png"}}));
}

TEST(BuildCatalog, LaterEntriesAndStylesOverrideIcons) {
  // Every kind of record has a repeated id here. Lists keep both entries, while the index has one
  // path per id and the later one replaces the earlier. Styles share the perk icon map and are
  // entered after the perks, so 8000 goes from /perk.png to /style.png.
  auto [catalog, index] =
      build_catalog("v", std::nullopt, {champion(7, "First", "/a.png"), champion(7, "Second", "/b.png")},
                    {spell(4, "/s1.png"), spell(4, "/s2.png")}, {perk(8000, "/perk.png"), perk(8100, "")},
                    {style(8000, "/style.png"), style(8200, "/s82.png"), style(8200, "/s82b.png")});
  EXPECT_EQ(names(catalog.champions), (std::vector<std::string>{"First", "Second"}));
  EXPECT_EQ(index.champion_icons.at(7), "/b.png");
  EXPECT_EQ(catalog.spells.size(), 2u);
  EXPECT_EQ(index.spells.at(4), "/s2.png");
  EXPECT_EQ(ids(catalog.perks), (std::vector<std::uint32_t>{8000, 8100})) << "the perk stays in the list";
  EXPECT_EQ(index.perks.at(8000), "/style.png");
  EXPECT_EQ(index.perks.at(8100), "") << "an empty path is kept as it is";
  // No perk has the id 8200, so this entry comes from the styles alone, and the second of the two
  // wins.
  EXPECT_EQ(index.perks.at(8200), "/s82b.png");
  EXPECT_EQ(catalog.perk_styles.size(), 3u);
}

TEST(BuildCatalog, SortsStablyByNameBytesAndById) {
  // Names compare byte by byte with no locale rules: a prefix comes first (Ah before Ahri),
  // capitals before small letters (Z is 0x5A, a is 0x61), and the UTF-8 lead byte 0xC3 after all
  // ASCII, which holds only if bytes compare as unsigned.
  auto [catalog, index] = build_catalog(
      "v", std::nullopt,
      {champion(1, "zed"), champion(2, "\xC3\x89lise"), champion(3, "Ahri"), champion(4, "Zed"),
       champion(5, "Ah"), champion(6, "Ahri"), champion(7, "ahri")},
      {spell(14), spell(4), spell(21), spell(4)},
      {perk(9000), perk(8005), perk(8005)}, {style(8400, ""), style(8000, ""), style(8200, "")});
  EXPECT_EQ(names(catalog.champions),
            (std::vector<std::string>{"Ah", "Ahri", "Ahri", "Zed", "ahri", "zed", "\xC3\x89lise"}));
  EXPECT_EQ(catalog.champions[1].id, 3) << "equal names keep the client's order";
  EXPECT_EQ(catalog.champions[2].id, 6);
  EXPECT_EQ(ids(catalog.spells), (std::vector<std::uint32_t>{4, 4, 14, 21}));
  EXPECT_EQ(ids(catalog.perks), (std::vector<std::uint32_t>{8005, 8005, 9000}));
  // Styles are the one list that is not sorted: they stay in input order, 8400 before 8000.
  EXPECT_EQ(ids(catalog.perk_styles), (std::vector<std::uint32_t>{8400, 8000, 8200}));
}

TEST(ConvertPerkSlots, MapsOnlyTheExactTypeNames) {
  // The match is case-sensitive and takes no trimming: kKeystone with a small s and kStatMod with
  // a trailing space both become Unknown. An unrecognised slot keeps its place and its perks, and
  // a perk repeated within a slot, as 5008 is, stays repeated.
  const auto slots = convert_perk_slots({{"kKeyStone", {1, 2}},
                                         {"kMixedRegularSplashable", {3}},
                                         {"kStatMod", {5008, 5008}},
                                         {"kKeystone", {4}},
                                         {"KKEYSTONE", {}},
                                         {"", {5}},
                                         {"kStatMod ", {}}});
  const std::vector<CatalogPerkSlot> expected = {
      {PerkSlotKind::Keystone, {1, 2}},    {PerkSlotKind::Regular, {3}}, {PerkSlotKind::StatShard, {5008, 5008}},
      {PerkSlotKind::Unknown, {4}},        {PerkSlotKind::Unknown, {}},  {PerkSlotKind::Unknown, {5}},
      {PerkSlotKind::Unknown, {}},
  };
  EXPECT_EQ(slots, expected);
}

TEST(BuildCatalog, BuildsFromRealShapedDocuments) {
  auto champions = json::read<std::vector<RawChampionSummary>>(testing::champion_summary_document(170));
  auto spells = json::read<std::vector<RawSpell>>(testing::summoner_spells_document(60));
  auto perks = json::read<std::vector<RawPerk>>(testing::perks_document(200));
  auto styles = json::read<RawPerkStyles>(testing::perk_styles_document(5));
  // Each read yields a result that may hold an error, so all four are checked before they are
  // dereferenced and moved from below.
  ASSERT_TRUE(champions && spells && perks && styles);
  auto [catalog, index] = build_catalog("14.23.1", "en_US", std::move(*champions), std::move(*spells),
                                        std::move(*perks), std::move(styles->styles));
  EXPECT_EQ(catalog.champions.size(), 170u) << "the placeholder champion -1 is dropped";
  EXPECT_EQ(catalog.spells.size(), 60u);
  EXPECT_EQ(catalog.perks.size(), 200u);
  EXPECT_EQ(index.champion_icons.size(), 170u);
  EXPECT_FALSE(index.champion_icons.contains(-1));
  // 200 perks and 5 styles give 204 keys, not 205, because one id is in both sets. The next check
  // shows that the style's path is the one kept for it.
  EXPECT_EQ(index.perks.size(), 200u + 4u) << "style 8100 shares its id with a perk";
  EXPECT_EQ(index.perks.at(8100), "/lol-game-data/assets/v1/perk-images/Styles/7201_Style8100.png");
  EXPECT_TRUE(std::ranges::is_sorted(catalog.champions, {}, &CatalogChampion::name));
  EXPECT_TRUE(std::ranges::is_sorted(catalog.spells, {}, &CatalogSpell::id));
  EXPECT_TRUE(std::ranges::is_sorted(catalog.perks, {}, &CatalogPerk::id));
  // Stops the test here on a wrong size, since the reference below would otherwise point into an
  // empty list.
  ASSERT_EQ(catalog.perk_styles.size(), 5u);
  const CatalogPerkStyle& first = catalog.perk_styles[0];
  EXPECT_EQ(first.slots.size(), 7u);
  EXPECT_EQ(first.slots[0].kind, PerkSlotKind::Keystone);
  EXPECT_EQ(first.slots[1].kind, PerkSlotKind::Regular);
  EXPECT_EQ(first.slots[6], (CatalogPerkSlot{PerkSlotKind::StatShard, {5001, 5002, 5003}}));
}

}  // namespace
}  // namespace tarn::assets
