/*
 * Attaches a fake League client to asset caches and checks three things: the published state, the
 * files under the cache root and the requests the fake received. The fixture scripts a full set of
 * game data answers first, and a test then overrides the ones it wants to go wrong. Caches made
 * within one test share the root directory but not their memory, which is how a reconnect or a
 * restart is played out.
 */
#include "assets/asset_cache.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "asset_test_support.hpp"
#include "support/log_capture.hpp"

namespace tarn::assets {
namespace {

namespace fs = std::filesystem;
using testing::AssetFixture;

struct Attach : AssetFixture {
  Attach() { testing::serve_game_data(lcu); }

  std::size_t game_data_requests() { return testing::requests_under(lcu); }

  // The lambda returns a copy of the version, so nothing refers into the state once read() has
  // returned.
  static std::optional<std::string> version_of(const AssetCache& cache) {
    return cache.state().read([](const AssetState& state) { return state.version; });
  }
  static bool has_client(const AssetCache& cache) {
    return cache.state().read([](const AssetState& state) { return state.client.has_value(); });
  }
};

// The first attach builds the catalog from the client; the second, through a new cache on the same
// root, has to find it on disk.
TEST_F(Attach, BuildsWithFourRequestsWritesOneFileThenHitsTheDiskWithNone) {
  testing::LogCapture logs;
  auto cache = empty_cache();
  ASSERT_TRUE(attach(cache, "14.22", "en_US"));
  EXPECT_EQ(game_data_requests(), 4u);
  // The recursive walk counts directories as well as files, so a temporary file left behind by the
  // write would make this 3.
  EXPECT_EQ(std::distance(fs::recursive_directory_iterator(root.path()), fs::recursive_directory_iterator()), 2)
      << "the version directory and its one catalog file";
  EXPECT_TRUE(fs::exists(root.path() / "14.22" / "data-en_US.json"));
  auto catalog = current_catalog(cache);
  ASSERT_TRUE(catalog);
  EXPECT_EQ(catalog->game_version, "14.22");
  EXPECT_EQ(catalog->champions.size(), 3u) << "the placeholder champion -1 is dropped";
  EXPECT_TRUE(has_client(cache));
  EXPECT_EQ(logs.messages("tarn_assets"),
            std::vector<std::string>{"built asset catalog for 14.22: 3 champions, 4 spells, 12 runes"});

  // Forgets the four requests of the build, so that the count below belongs to the second attach
  // alone.
  lcu.clear_requests();
  auto reconnected = empty_cache();
  ASSERT_TRUE(attach(reconnected, "14.22", "en_US"));
  EXPECT_EQ(game_data_requests(), 0u);
  EXPECT_EQ(*current_catalog(reconnected), *catalog);
  // The JSON has to be the same bytes whether the catalog was just built or read back from disk.
  for (const AssetCache* published : {&cache, &reconnected}) {
    ASSERT_TRUE(current_catalog_json(*published));
    EXPECT_EQ(*current_catalog_json(*published), serialize_catalog(*catalog)) << "written once, with the catalog";
  }
}

// A 404 for one list leaves that list empty and the attach goes on, unlike the 500 in
// FailuresPublishNothing. Without a locale the file is named `data-default.json`.
TEST_F(Attach, AMissingListCountsAsEmpty) {
  lcu.answer("GET", std::string(kSummonerSpellsPath), testing::respond(404, R"({"message":"no"})"));
  auto cache = empty_cache();
  ASSERT_TRUE(attach(cache, "14.22", std::nullopt));
  EXPECT_TRUE(current_catalog(cache)->spells.empty());
  EXPECT_FALSE(current_catalog(cache)->perks.empty());
  EXPECT_TRUE(fs::exists(root.path() / "14.22" / "data-default.json"));
}

TEST_F(Attach, FailuresPublishNothing) {
  struct Case {
    const char* name;
    std::function<void(testing::FakeLcu&)> script;
    std::string version;
    AssetError::Kind kind;
    std::string text;  // "" checks the kind only
  };
  // A plain file where the version directory "blocked" would go, so that directory cannot be
  // created. The temporary stream closes at the end of the statement, before any case runs.
  std::ofstream(root.path() / "blocked") << "x";
  const Case cases[] = {
      {"a list answers 500",
       [](testing::FakeLcu& lcu) {
         // The expected text is put together from the request path, the status and the body's
         // `message`.
         lcu.answer("GET", std::string(kPerksPath), testing::respond(500, R"({"message":"busy"})"));
       },
       "14.22", AssetError::Kind::Lcu, "GET /lol-game-data/assets/v1/perks.json returned 500: busy"},
      {"a list of the wrong shape",
       [](testing::FakeLcu& lcu) {
         // Valid JSON, but an object where a list is expected; it counts as a client error, not a
         // cache error.
         lcu.answer("GET", std::string(kChampionSummaryPath), testing::respond(200, R"({"id":1})"));
       },
       "14.22", AssetError::Kind::Lcu, "json: invalid type: map, expected a sequence"},
      {"an unreadable answer",
       [](testing::FakeLcu& lcu) {
         lcu.answer("GET", std::string(kPerkStylesPath), testing::respond(200, "<html>"));
       },
       "14.22", AssetError::Kind::Lcu, ""},
      {"a version that is not a safe name", [](testing::FakeLcu&) {}, "../14.22", AssetError::Kind::Cache,
       "asset cache: invalid version or locale"},
      {"a cache that cannot be written", [](testing::FakeLcu&) {}, "blocked", AssetError::Kind::Cache, ""},
  };
  // Standing answers, not one-off ones: a request that a failed attach had
  // already sent when it gave up may reach the fake only after the next case
  // has begun, and must not take that case's answer away from it.
  for (const Case& c : cases) {
    // Puts back the answers the previous case replaced, so each case fails for its own reason
    // only.
    testing::serve_game_data(lcu);
    c.script(lcu);
    auto cache = empty_cache();
    auto result = attach(cache, c.version, "en_US");
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().kind(), c.kind) << c.name;
    if (!c.text.empty()) {
      EXPECT_EQ(result.error().to_string(), c.text) << c.name;
    }
    EXPECT_FALSE(current_catalog(cache)) << c.name;
    EXPECT_FALSE(has_client(cache)) << c.name;
  }
  // "../14.22" joined to the root would land beside it, so the parent directory is where an
  // escaped write would show.
  EXPECT_FALSE(fs::exists(root.path().parent_path() / "14.22"));
}

TEST_F(Attach, AVanishingClientFailsTheAttach) {
  auto cache = empty_cache();
  // The handle is made while the fake still runs. The fixture's attach() would make one only after
  // the stop, so attach_assets is called directly.
  auto client = testing::client_of(lcu);
  lcu.stop();
  AssetResult result = AssetError();
  run([&]() -> boost::asio::awaitable<void> {
    result = co_await attach_assets(cache, client, "14.22", std::nullopt);
  });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), AssetError::Kind::Lcu);
  EXPECT_FALSE(current_catalog(cache));
}

TEST_F(Attach, AVersionChangeEmptiesTheSkinMapsAndPrunesAllButTheLastTwo) {
  auto cache = empty_cache();
  const auto remember_skins = [&] {
    // One empty map under key 1 is enough of a marker: the test looks only at how many entries
    // survive.
    cache.state().write([](AssetState& state) { state.skins[1] = std::make_shared<const SkinPathMap>(); });
  };
  ASSERT_TRUE(attach(cache, "14.21", "en_US"));
  remember_skins();
  ASSERT_TRUE(attach(cache, "14.21", "de_DE"));
  EXPECT_EQ(cache.state().read([](const AssetState& state) { return state.skins.size(); }), 1u)
      << "a locale change keeps the skins";
  // A new version drops the skins but leaves 14.21 on disk, as two versions are kept. Attaching
  // 14.23 makes three, and the oldest goes.
  ASSERT_TRUE(attach(cache, "14.22", "en_US"));
  EXPECT_EQ(cache.state().read([](const AssetState& state) { return state.skins.size(); }), 0u);
  EXPECT_TRUE(fs::exists(root.path() / "14.21"));
  ASSERT_TRUE(attach(cache, "14.23", "en_US"));
  EXPECT_FALSE(fs::exists(root.path() / "14.21"));
  EXPECT_TRUE(fs::exists(root.path() / "14.22"));
  EXPECT_EQ(version_of(cache), "14.23");
}

TEST_F(Attach, ARestartServesTheNewestCachedCatalogBeforeAnyClientConnects) {
  // Only fills the disk; this cache is gone before the root is opened again.
  ASSERT_TRUE(attach(empty_cache(), "14.22", "en_US"));
  lcu.clear_requests();
  testing::LogCapture logs;
  auto reopened = open();
  ASSERT_TRUE(current_catalog(reopened));
  EXPECT_EQ(current_catalog(reopened)->game_version, "14.22");
  ASSERT_TRUE(current_catalog_json(reopened));
  EXPECT_EQ(*current_catalog_json(reopened), serialize_catalog(*current_catalog(reopened)));
  EXPECT_EQ(version_of(reopened), "14.22");
  EXPECT_FALSE(has_client(reopened));
  EXPECT_EQ(logs.messages("tarn_assets"),
            std::vector<std::string>{"serving cached assets for 14.22 until the League client connects"});
  EXPECT_EQ(game_data_requests(), 0u);

  // Detaching where no client was attached must leave the catalog from disk in place.
  detach_client(reopened);
  EXPECT_TRUE(current_catalog(reopened));
}

TEST_F(Attach, AnEmptyOrCorruptCacheOpensEmpty) {
  EXPECT_FALSE(current_catalog(open()));
  EXPECT_FALSE(current_catalog_json(open()));
  fs::create_directories(root.path() / "14.22");
  // The path is the one a successful attach writes, so it is the content that gets refused: valid
  // JSON, but `catalog` is a number.
  std::ofstream(root.path() / "14.22" / "data-en_US.json") << R"({"catalog":1})";
  auto opened = open();
  EXPECT_FALSE(current_catalog(opened));
  EXPECT_FALSE(version_of(opened));
}

}  // namespace
}  // namespace tarn::assets
