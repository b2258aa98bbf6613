/*
 * Checks the map from skin and chroma ids to image paths: how it is built from a champion's
 * document, how it is written as JSON and read back, and how it is loaded. A load looks in memory,
 * then in the version's skins directory, then asks the client, and the request counts show which
 * of them answered. A new cache over the same root stands for a restart, since it shares the files
 * but not the memory.
 */
#include "assets/skin_paths.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "asset_test_support.hpp"
#include "support/log_capture.hpp"

namespace tarn::assets {
namespace {

namespace fs = std::filesystem;
using testing::AssetFixture;

// The prefix marks which skin an entry came from: with "b" the splash, loading and tile paths are
// "bS", "bL" and "bT".
RawSkin skin(std::int32_t id, std::string prefix, std::vector<RawChroma> chromas = {}) {
  return RawSkin{id, prefix + "S", prefix + "L", prefix + "T", std::move(chromas)};
}

TEST(SkinPaths, ChromasGoInBeforeTheirSkinAndTheLastInsertWins) {
  struct Case {
    const char* name;
    RawChampion champion;
    SkinPathMap expected;
  };
  // A chroma's entry copies its skin's three paths and adds its own. In the second case chroma
  // 1000 is written first and skin 1000 then overwrites it, so "C" is lost. In the third, skin
  // 1000 writes "aS", then the chroma 1000 of skin 1001 replaces it with "bS" and "C", and skin
  // 1001 goes in last.
  const Case cases[] = {
      {"a skin and its chroma",
       RawChampion{{skin(1000, "", {{1001, "C"}})}},
       {{1000, {"S", "L", "T", std::nullopt}}, {1001, {"S", "L", "T", "C"}}}},
      {"a chroma with its own skin's id",
       RawChampion{{skin(1000, "", {{1000, "C"}})}},
       {{1000, {"S", "L", "T", std::nullopt}}}},
      {"a later chroma replaces an earlier skin",
       RawChampion{{skin(1000, "a"), skin(1001, "b", {{1000, "C"}})}},
       {{1000, {"bS", "bL", "bT", "C"}}, {1001, {"bS", "bL", "bT", std::nullopt}}}},
      {"no skins", RawChampion{}, {}},
      {"ids and empty paths are kept", RawChampion{{RawSkin{-3, "", "", "", {}}}}, {{-3, {"", "", "", std::nullopt}}}},
  };
  for (const Case& c : cases) EXPECT_EQ(build_skin_paths(c.champion), c.expected) << c.name;
}

TEST(SkinPaths, TheFileFormRoundTripsAndRefusesWhatTheWriterNeverWrites) {
  const SkinPathMap map{{1000, {"S", "L", "T", std::nullopt}}, {-1, {"s", "l", "t", "c"}}};
  const std::string text = serialize_skin_paths(map);
  // The map with two entries is compared after reading it back, which does not depend on the order
  // of its keys. The exact text is checked below on a map with one entry.
  EXPECT_EQ(*deserialize_skin_paths(text), map);
  EXPECT_EQ(serialize_skin_paths({{1000, {"S", "L", "T", std::nullopt}}}),
            R"({"1000":{"splash":"S","loading":"L","tile":"T","chroma":null}})");

  struct Case {
    const char* text;
    const char* error;  // "" when the text reads
  };
  // The object form may leave out chroma, but the array form needs all four elements. A repeated
  // id is accepted while a repeated field inside an entry is not. Space after the document is
  // fine, other text is not. Ids are strings in JSON, so each must parse as a whole i32: "1.5" and
  // 2147483648, one above the limit, both fail.
  const Case cases[] = {
      {R"({"1":{"splash":"S","loading":"L","tile":"T"}})", ""},
      {R"({"1":["S","L","T",null]} )", ""},
      {R"({"1":{"splash":"a","loading":"L","tile":"T"},"1":{"splash":"b","loading":"L","tile":"T"}})", ""},
      {R"({"1":{"splash":"S","loading":"L"}})", "missing field `tile`"},
      {R"({"1":{"splash":"S","splash":"S","loading":"L","tile":"T"}})", "duplicate field `splash`"},
      {R"({"1":["S","L","T"]})", "invalid length 3, expected struct SkinPaths with 4 elements"},
      {R"({"abc":{"splash":"S","loading":"L","tile":"T"}})", "invalid value: string \"abc\", expected i32"},
      {R"({"1.5":{"splash":"S","loading":"L","tile":"T"}})", "invalid value: string \"1.5\", expected i32"},
      {R"({"2147483648":{"splash":"S","loading":"L","tile":"T"}})",
       "invalid value: string \"2147483648\", expected i32"},
      {R"([])", "invalid type: sequence, expected a map"},
      {R"({} x)", "x"},
  };
  for (const Case& c : cases) {
    auto read = deserialize_skin_paths(c.text);
    if (std::string_view(c.error).empty()) {
      EXPECT_TRUE(read) << c.text << ": " << read.error().description;
    } else {
      ASSERT_FALSE(read) << c.text;
      // "x" marks a row where only the failure counts and its wording is left open.
      if (std::string_view(c.error) != "x") {
        EXPECT_EQ(read.error().description, c.error) << c.text;
      }
    }
  }
}

struct SkinLoad : AssetFixture {
  // Passes the client in directly, so these caches are never attached. The result starts as an
  // error, and a load that did not finish could not look like a success.
  Result<SharedSkinPaths, AssetError> load(const AssetCache& cache, std::string version, std::int32_t champion) {
    Result<SharedSkinPaths, AssetError> result = AssetError();
    run([&]() -> boost::asio::awaitable<void> {
      result = co_await load_skin_paths(cache, testing::client_of(lcu), version, champion);
    });
    return result;
  }
  std::size_t champion_requests() { return testing::requests_under(lcu, "/lol-game-data/assets/v1/champions/"); }
};

TEST_F(SkinLoad, FetchesOnceThenServesFromMemoryAndFromDiskAfterARestart) {
  testing::serve_champion(lcu, 266, 3);
  auto cache = empty_cache();
  auto first = load(cache, "14.22", 266);
  ASSERT_TRUE(first) << first.error().to_string();
  // Three skins, the last two with two chromas each.
  EXPECT_EQ((*first)->size(), 7u);
  EXPECT_EQ((*first)->at(266502).chroma, "/lol-game-data/assets/v1/champion-chroma-images/266/266502.png");
  // Equal splash paths show that chroma 266502 took over the paths of skin 266001.
  EXPECT_EQ((*first)->at(266502).splash, (*first)->at(266001).splash);
  EXPECT_FALSE((*first)->at(266001).chroma);
  EXPECT_TRUE(fs::exists(root.path() / "14.22" / "skins" / "266.json"));

  auto again = load(cache, "14.22", 266);
  // Compares pointers, not contents: the second load must hand out the very same map. After the
  // restart below only the contents can be equal.
  EXPECT_EQ(again->get(), first->get()) << "the same shared map from memory";
  EXPECT_EQ(champion_requests(), 1u);

  auto restarted = load(empty_cache(), "14.22", 266);
  EXPECT_EQ(**restarted, **first);
  EXPECT_EQ(champion_requests(), 1u) << "read from the skins file";
}

TEST_F(SkinLoad, AMissingChampionIsRememberedAsHavingNoSkinsAcrossARestart) {
  auto cache = empty_cache();
  // The fake client has no document for -1 and answers 404. That gives an empty map, not an error,
  // and is stored as "{}", so the next cache need not ask.
  auto missing = load(cache, "14.22", -1);
  ASSERT_TRUE(missing);
  EXPECT_TRUE((*missing)->empty());
  EXPECT_EQ(lcu.requests().at(0).target, "/lol-game-data/assets/v1/champions/-1.json");
  std::ifstream file(root.path() / "14.22" / "skins" / "-1.json");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "{}");

  EXPECT_TRUE(load(empty_cache(), "14.22", -1));
  EXPECT_EQ(champion_requests(), 1u);
}

TEST_F(SkinLoad, FailuresKeepNothingAndTheNextCallAsksAgain) {
  testing::serve_champion(lcu, 1, 1);
  lcu.answer("GET", "/lol-game-data/assets/v1/champions/2.json", testing::respond(500, R"({"message":"busy"})"));
  // A successful answer of the wrong shape: skins is an object where a list is expected.
  lcu.answer("GET", "/lol-game-data/assets/v1/champions/3.json", testing::respond(200, R"({"skins":{"a":1}})"));
  // A file where the version's directory should be: the write cannot succeed.
  std::ofstream(root.path() / "blocked") << "x";
  auto cache = empty_cache();

  auto unwritable = load(cache, "blocked", 1);
  ASSERT_FALSE(unwritable);
  EXPECT_EQ(unwritable.error().kind(), AssetError::Kind::Cache);
  // The document was fetched the first time, but since it could not be written it was not kept in
  // memory either, so this call asks again.
  EXPECT_FALSE(load(cache, "blocked", 1));
  EXPECT_EQ(champion_requests(), 2u) << "nothing was remembered";

  // The slash would turn the version into two nested directories, so it is refused as a name.
  auto unsafe = load(cache, "14/22", 1);
  ASSERT_FALSE(unsafe);
  EXPECT_EQ(unsafe.error().to_string(), "asset cache: invalid version or locale");

  auto refused = load(cache, "14.22", 2);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().to_string(),
            "GET /lol-game-data/assets/v1/champions/2.json returned 500: busy");

  auto bad_shape = load(cache, "14.22", 3);
  ASSERT_FALSE(bad_shape);
  EXPECT_EQ(bad_shape.error().kind(), AssetError::Kind::Data);
  EXPECT_FALSE(fs::exists(root.path() / "14.22" / "skins" / "3.json"));
  EXPECT_TRUE(cache.state().read([](const AssetState& state) { return state.skins.empty(); }));
}

TEST_F(SkinLoad, ACorruptFileIsReportedFetchedAgainAndReplaced) {
  testing::serve_champion(lcu, 7, 1);
  fs::create_directories(root.path() / "14.22" / "skins");
  // Valid JSON, but the entry has no tile, so the reader rejects the file.
  std::ofstream(root.path() / "14.22" / "skins" / "7.json") << R"({"7000":{"splash":"S","loading":"L"}})";
  // Has to exist before the load, or the warning would go by unseen.
  testing::LogCapture logs;
  auto loaded = load(empty_cache(), "14.22", 7);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(champion_requests(), 1u);
  const auto warnings = logs.messages("tarn_assets::cache");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("missing field `tile`"), std::string::npos) << warnings[0];
  // A new cache has nothing in memory, so an unchanged request count proves that the file on disk
  // was rewritten in a readable form.
  EXPECT_TRUE(load(empty_cache(), "14.22", 7));
  EXPECT_EQ(champion_requests(), 1u) << "the replaced file reads";
}

}  // namespace
}  // namespace tarn::assets
