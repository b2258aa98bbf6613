// The catalog file and the catalog route's body: exact bytes, the round trip,
// and what a cache file must hold to be read.
#include "assets/catalog.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarn::assets {
namespace {

// Pins down the JSON form of the catalog and index by comparing a sample with its exact text, then
// reading text back through deserialize_data. The sample holds awkward values on purpose: a
// negative id, the largest unsigned id, characters that need escaping, a repeated game mode, empty
// lists and each slot kind. Later tests build small files from text fragments and change one thing
// at a time, to separate what the reader tolerates, such as unknown keys, from what it refuses,
// such as repeated fields and values out of range.
Catalog sample_catalog() {
  return Catalog{
      .game_version = "14.23.1",
      .locale = "en_US",
      .champions = {{266, "Aatrox", "Aatrox"}, {-7, "Nul\x01l \xC3\xA9", "Q\"b\\"}},
      .spells = {{4, "Flash", {"CLASSIC", "ARAM", "CLASSIC"}}, {14, "Ignite", {}}},
      .perks = {{8005, "Press the Attack", "Hit\t3 times\n"}, {4294967295u, "Max", ""}},
      .perk_styles = {{8000,
                       "Precision",
                       {8100, 8200},
                       {{PerkSlotKind::Keystone, {8005, 8008}},
                        {PerkSlotKind::Regular, {9101}},
                        {PerkSlotKind::StatShard, {5008}},
                        {PerkSlotKind::Unknown, {}}},
                       {8005, 9101}}},
  };
}

constexpr const char* kSampleCatalogText =
    R"({"game_version":"14.23.1","locale":"en_US",)"
    R"("champions":[{"id":266,"name":"Aatrox","alias":"Aatrox"},{"id":-7,"name":"Nul\u0001l )"
    "\xC3\xA9"
    R"(","alias":"Q\"b\\"}],)"
    R"("spells":[{"id":4,"name":"Flash","game_modes":["CLASSIC","ARAM","CLASSIC"]},)"
    R"({"id":14,"name":"Ignite","game_modes":[]}],)"
    R"("perks":[{"id":8005,"name":"Press the Attack","short_desc":"Hit\t3 times\n"},)"
    R"({"id":4294967295,"name":"Max","short_desc":""}],)"
    R"("perk_styles":[{"id":8000,"name":"Precision","allowed_sub_styles":[8100,8200],)"
    R"("slots":[{"kind":"keystone","perks":[8005,8008]},{"kind":"regular","perks":[9101]},)"
    R"({"kind":"stat_shard","perks":[5008]},{"kind":"unknown","perks":[]}],"default_perks":[8005,9101]}]})";

// One entry per map, so that the index text has only one order.
Index sample_index() {
  return Index{{{266, "/lol-game-data/assets/v1/champion-icons/266.png"}},
               {{4, "/lol-game-data/assets/DATA/Spells/Icons2D/Summoner_flash.png"}},
               {{8005, "/p.png"}}};
}

constexpr const char* kSampleIndexText =
    R"({"champion_icons":{"266":"/lol-game-data/assets/v1/champion-icons/266.png"},)"
    R"("spells":{"4":"/lol-game-data/assets/DATA/Spells/Icons2D/Summoner_flash.png"},"perks":{"8005":"/p.png"}})";

// The catalog text goes in unchanged, so the file and the route's body share one form of the
// catalog.
std::string sample_data_text() { return std::string(R"({"catalog":)") + kSampleCatalogText + R"(,"index":)" + kSampleIndexText + "}"; }

// A small valid file with room for the changes the tests make.
std::string file_text(const std::string& catalog_members, const std::string& index_members,
                      const std::string& data_members = "") {
  // The catalog and index fragments go inside their braces and need no leading comma. The third
  // fragment follows the closing brace of the index and must begin with one.
  return R"({"catalog":{"game_version":"1",)" + catalog_members + R"(},"index":{)" + index_members + "}" +
         data_members + "}";
}

// Holds the four required lists but no locale, which may be absent.
const std::string kLists = R"("champions":[],"spells":[],"perks":[],"perk_styles":[])";
const std::string kMaps = R"("champion_icons":{},"spells":{},"perks":{})";

// Returns a fixed text on success, so a comparison with an expected error fails with a readable
// message instead of reading an error that is not there.
std::string error_of(const std::string& text) {
  auto data = deserialize_data(text);
  return data ? "no error" : data.error().description;
}

TEST(CatalogJson, WritesTheExactBytes) {
  EXPECT_EQ(serialize_catalog(sample_catalog()), kSampleCatalogText);
  EXPECT_EQ(serialize_data(Data{sample_catalog(), sample_index()}), sample_data_text());
}

TEST(CatalogJson, EmptyRecordsAndAbsentLocaleWriteEveryKey) {
  // An absent locale is written as null and empty lists and maps are written out, so the set of
  // keys does not depend on the data.
  Data empty;
  empty.catalog.game_version = "14.23";
  const std::string text = serialize_data(empty);
  EXPECT_EQ(text, R"({"catalog":{"game_version":"14.23","locale":null,"champions":[],"spells":[],"perks":[],)"
                  R"("perk_styles":[]},"index":{"champion_icons":{},"spells":{},"perks":{}}})");
  auto read = deserialize_data(text);
  ASSERT_TRUE(read) << read.error().description;
  EXPECT_EQ(*read, empty);
}

TEST(CatalogJson, ReadsBackWhatItWrites) {
  Index index = sample_index();
  // The additions are the edges of the key types: a negative champion id, the largest 32-bit value
  // and zero, with an empty path among them.
  index.champion_icons.insert({-1, ""});
  index.spells.insert({4294967295u, "/max.png"});
  index.perks.insert({0, "/zero.png"});
  const Data data{sample_catalog(), index};
  const std::string text = serialize_data(data);
  auto read = deserialize_data(text);
  ASSERT_TRUE(read) << read.error().description;
  EXPECT_EQ(*read, data);
  // Text is compared for the catalog alone. The index maps now hold two entries each and their
  // order is unspecified, so the index is compared by value above.
  EXPECT_EQ(serialize_catalog(read->catalog), serialize_catalog(data.catalog)) << "list order is kept";
}

TEST(CatalogJson, AMissingLocaleKeyReadsAsNoLocaleAndIsWrittenAsNull) {
  auto read = deserialize_data(file_text(kLists, kMaps));
  ASSERT_TRUE(read) << read.error().description;
  EXPECT_FALSE(read->catalog.locale);
  EXPECT_NE(serialize_data(*read).find(R"("locale":null)"), std::string::npos);
}

TEST(CatalogJson, SkipsUnknownKeysAtEveryLevel) {
  // Each object level has at least one extra key, among them nested objects, arrays and null. The
  // skipped object x even repeats its own key a, which is no error, because duplicates count only
  // among known fields.
  const std::string text =
      R"({"version":3,"catalog":{"x":{"a":[1,{"b":null}],"a":2},"game_version":"1","locale":"fr_FR",)"
      R"("champions":[{"id":1,"name":"A","alias":"A","roles":["mage"],"extra":{}}],"spells":[],)"
      R"("perks":[{"id":2,"name":"P","short_desc":"d","icon":null}],)"
      R"("perk_styles":[{"id":3,"name":"S","allowed_sub_styles":[],"tooltip":[],"default_perks":[],)"
      R"("slots":[{"kind":"regular","perks":[2],"slotLabel":"Heroism"}]}]},)"
      R"("index":{"champion_icons":{"1":"/a.png"},"spells":{},"perks":{},"other":{"1":2}},"tail":[[]]})";
  auto read = deserialize_data(text);
  ASSERT_TRUE(read) << read.error().description;
  EXPECT_EQ(read->catalog.locale, "fr_FR");
  EXPECT_EQ(read->catalog.champions, (std::vector<CatalogChampion>{{1, "A", "A"}}));
  EXPECT_EQ(read->catalog.perk_styles.at(0).slots.at(0).kind, PerkSlotKind::Regular);
  EXPECT_EQ(read->index.champion_icons.at(1), "/a.png");
}

TEST(CatalogJson, NamesTheRepeatedAndTheFirstMissingField) {
  struct Case {
    std::string text;
    std::string error;
  };
  // A repeat is an error even when the second value is empty, as with the extra catalog. Where
  // several fields are absent the first in field order is named: with both spells and perks gone,
  // the message says spells. The last case shows that the check reaches down to a single slot.
  const std::vector<Case> cases = {
      {file_text(kLists + R"(,"spells":[])", kMaps), "duplicate field `spells`"},
      {file_text(kLists, kMaps, R"(,"catalog":{})"), "duplicate field `catalog`"},
      {file_text(R"("champions":[{"id":1,"id":1,"name":"A","alias":"A"}],"spells":[],"perks":[],"perk_styles":[])",
                 kMaps),
       "duplicate field `id`"},
      {file_text(kLists, kMaps + R"(,"perks":{})"), "duplicate field `perks`"},
      {R"({"catalog":{"game_version":"1",)" + kLists + "}}", "missing field `index`"},
      {R"({"index":{)" + kMaps + "}}", "missing field `catalog`"},
      {file_text(R"("spells":[],"perks":[],"perk_styles":[])", kMaps), "missing field `champions`"},
      {file_text(R"("champions":[],"perk_styles":[])", kMaps), "missing field `spells`"},
      {file_text(R"("champions":[{"id":1,"name":"A"}],"spells":[],"perks":[],"perk_styles":[])", kMaps),
       "missing field `alias`"},
      {file_text(kLists, R"("champion_icons":{},"perks":{})"), "missing field `spells`"},
      {file_text(R"("champions":[],"spells":[],"perks":[],"perk_styles":[{"id":1,"name":"S",)"
                 R"("allowed_sub_styles":[],"slots":[{"perks":[]}],"default_perks":[]}])",
                 kMaps),
       "missing field `kind`"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.text), c.error) << c.text;
}

TEST(CatalogJson, RefusesValuesOutsideTheirTypes) {
  // The argument is pasted in as raw JSON, so a case can pass a number, a quoted string or null.
  // The kind helper below works the same way, which is why its strings carry their own quotes.
  const auto with_perk_id = [](const std::string& id) {
    return file_text(R"("champions":[],"spells":[],"perks":[{"id":)" + id +
                         R"(,"name":"P","short_desc":""}],"perk_styles":[])",
                     kMaps);
  };
  const auto with_kind = [](const std::string& kind) {
    return file_text(R"("champions":[],"spells":[],"perks":[],"perk_styles":[{"id":1,"name":"S",)"
                     R"("allowed_sub_styles":[],"slots":[{"kind":)" +
                         kind + R"(,"perks":[]}],"default_perks":[]}])",
                     kMaps);
  };
  // Writes all three maps, since each is required, and puts one entry into the named one. For
  // spells and -1 the result is "champion_icons":{},"spells":{"-1":"/x.png"},"perks":{}.
  const auto with_map = [](const std::string& map, const std::string& key) {
    std::string members;
    for (const std::string name : {"champion_icons", "spells", "perks"}) {
      if (!members.empty()) members += ",";
      members += "\"" + name + "\":{" + (name == map ? "\"" + key + "\":\"/x.png\"" : "") + "}";
    }
    return file_text(kLists, members);
  };
  // These four accepted values show that the helpers build valid files, so a refusal below is due
  // to the value itself. Champion keys are signed and may be -1, while spell keys go up to
  // 4294967295.
  EXPECT_TRUE(deserialize_data(with_perk_id("4294967295")));
  EXPECT_TRUE(deserialize_data(with_kind(R"("unknown")")));
  EXPECT_TRUE(deserialize_data(with_map("champion_icons", "-1")));
  EXPECT_TRUE(deserialize_data(with_map("spells", "4294967295")));
  // Numbers are refused one step past their type: 4294967296 for unsigned ids, 2147483648 for
  // champion ids. 1.0 is refused although it is a whole number, and map keys must be plain digits
  // with at most a minus sign, so +1 and a leading space fail. Kind names must match exactly, and
  // text after the closing brace spoils the file.
  const std::vector<std::string> refused = {
      with_perk_id("4294967296"),
      with_perk_id("-1"),
      with_perk_id("1.0"),
      with_perk_id("\"1\""),
      with_perk_id("null"),
      with_kind(R"("Keystone")"),
      with_kind(R"("stat-shard")"),
      with_kind("0"),
      with_map("spells", "-1"),
      with_map("perks", "4294967296"),
      with_map("champion_icons", "2147483648"),
      with_map("champion_icons", "abc"),
      with_map("champion_icons", "1.5"),
      with_map("champion_icons", "+1"),
      with_map("champion_icons", " 1"),
      with_map("champion_icons", ""),
      file_text(R"("locale":5,)" + kLists, kMaps),
      file_text(R"("champions":[{"id":2147483648,"name":"A","alias":"A"}],"spells":[],"perks":[],"perk_styles":[])",
                kMaps),
      file_text(R"("champions":{},"spells":[],"perks":[],"perk_styles":[])", kMaps),
      file_text(kLists, kMaps) + "x",
      "{",
      "",
      "[]",
  };
  for (const std::string& text : refused) EXPECT_FALSE(deserialize_data(text)) << text;
  // The message must quote the offending kind, so that a log line tells what was in the file.
  EXPECT_NE(error_of(with_kind(R"("Keystone")")).find("`Keystone`"), std::string::npos);
}

TEST(CatalogJson, AnIndexKeyNamedTwiceKeepsTheLaterPath) {
  // Map keys are data, not fields, so a repeat is no error here and the later path wins, as it
  // does for repeated ids in the build. The appended space and newline show that trailing
  // whitespace is allowed, unlike the trailing x refused above.
  auto read = deserialize_data(file_text(kLists, R"("champion_icons":{"266":"/old.png","266":"/new.png"},)"
                                                 R"("spells":{},"perks":{})") +
                               " \n");
  ASSERT_TRUE(read) << read.error().description;
  EXPECT_EQ(read->index.champion_icons.at(266), "/new.png");
}

TEST(CatalogJson, TheEmptyIndexFindsNothing) {
  const auto index = new_empty_index();
  // The result is a pointer that must not be null, so a lookup before the first load just finds
  // nothing.
  ASSERT_TRUE(index);
  EXPECT_TRUE(index->champion_icons.empty() && index->spells.empty() && index->perks.empty());
  EXPECT_FALSE(index->perks.contains(8005));
}

}  // namespace
}  // namespace tarn::assets
