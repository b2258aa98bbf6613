/*
 * Checks how images are found, fetched and kept on disk, with a fake League client as the source.
 * Most tests attach a cache to version 14.22, then ask for an asset and compare the answer, the
 * requests the client saw and the files under the root directory. An asset leads to a path through
 * the index, a champion's document or, for profile icons, its id. Only a path that passes the
 * game-data guard is requested. The last two tests cover fetches on a short-lived context and
 * several fetches of the same image at once.
 */
#include <fstream>
#include <boost/asio/detached.hpp>

#include <gtest/gtest.h>

#include "asset_test_support.hpp"

namespace tarn::assets {
namespace {

namespace fs = std::filesystem;
using testing::AssetFixture;
using Ref = AssetRef;

constexpr std::string_view kIcon1 = "/lol-game-data/assets/v1/champion-icons/1.png";

TEST(SniffImage, TheFirstBytesDecide) {
  struct Case {
    std::string bytes;
    std::string_view type;
  };
  // WebP takes twelve bytes to recognise: "RIFF", four more bytes, then "WEBP". The explicit
  // lengths 12 and 11 matter, since a string built from the bare literal would stop at the first
  // zero byte and hold just "RIFF". PNG is decided by four bytes and JPEG by three, so "\x89PN" is
  // one byte short.
  const Case cases[] = {
      {testing::tiny_png(), "image/png"},
      {"\x89PNG", "image/png"},
      {testing::tiny_jpeg(), "image/jpeg"},
      {"\xFF\xD8\xFF", "image/jpeg"},
      {testing::tiny_webp(), "image/webp"},
      {std::string("RIFF\0\0\0\0WEBP", 12), "image/webp"},
      {std::string("RIFF\0\0\0\0WEB", 11), "application/octet-stream"},
      {"RIFF1234567", "application/octet-stream"},
      {"\x89PN", "application/octet-stream"},
      {"GIF89a", "application/octet-stream"},
      {"", "application/octet-stream"},
  };
  for (const Case& c : cases) {
    const ImageData image = sniff_image(c.bytes);
    EXPECT_EQ(image.content_type, c.type) << c.bytes;
    // The bytes come back unchanged whichever type was chosen, for unknown and empty input too.
    EXPECT_EQ(*image.bytes, c.bytes);
  }
}

// The prefix must stand at the very start, in this letter case and with its closing slash; nothing
// has to follow it. ".." is refused both in the middle of a path and at its end.
TEST(GameDataGuard, OnlyPathsUnderTheGameDataAssetsWithoutDotDot) {
  EXPECT_TRUE(is_game_data_path("/lol-game-data/assets/v1/x.png"));
  EXPECT_TRUE(is_game_data_path("/lol-game-data/assets/"));
  for (const char* path : {"/lol-game-data/assets/../x.png", "/lol-game-data/asset.png", "/lol-game-data/assets",
                           "/LOL-GAME-DATA/assets/x.png", "/lol-game-data/assets/v1/..", "https://x/lol-game-data/assets/",
                           "/lol-summoner/v1/current-summoner", ""}) {
    EXPECT_FALSE(is_game_data_path(path)) << path;
  }
  EXPECT_EQ(profile_icon_path(29), "/lol-game-data/assets/v1/profile-icons/29.jpg");
}

// The fake client has its game data from construction on, so it is there before a test attaches a
// cache.
struct Images : AssetFixture {
  Images() { testing::serve_game_data(lcu); }

  // Attaching makes requests of its own. They are cleared here so that later counts cover image
  // and skin fetches alone.
  AssetCache attached(std::string version = "14.22") {
    auto cache = empty_cache();
    EXPECT_TRUE(attach(cache, version, "en_US"));
    lcu.clear_requests();
    return cache;
  }
  // Keeps "no such image" apart from an error: both give nullopt, but an error also fails the
  // test. EXPECT_FALSE(served(...)) therefore means a clean empty answer, and tests that expect an
  // error call image() directly.
  std::optional<ImageData> served(const AssetCache& cache, std::string version, Ref asset) {
    auto result = image(cache, std::move(version), asset);
    EXPECT_TRUE(result) << result.error().to_string();
    return result ? *result : std::nullopt;
  }
  std::size_t requests() { return testing::requests_under(lcu); }
};

TEST_F(Images, FetchedOnceThenServedFromDiskEvenWithoutAClient) {
  testing::serve_image(lcu, std::string(kIcon1), testing::tiny_png());
  auto cache = attached();
  auto first = served(cache, "14.22", Ref{Ref::ChampionIcon{1}});
  ASSERT_TRUE(first);
  EXPECT_EQ(first->content_type, "image/png") << "from the bytes, not the client's header";
  EXPECT_EQ(*first->bytes, testing::tiny_png());
  EXPECT_TRUE(fs::exists(root.path() / "14.22" / "img" / "champion_1_icon"));

  // With the client detached the second answer can come only from what the first call stored. The
  // file name carries no image type.
  detach_client(cache);
  auto again = served(cache, "14.22", Ref{Ref::ChampionIcon{1}});
  ASSERT_TRUE(again);
  EXPECT_EQ(*again->bytes, testing::tiny_png());
  EXPECT_EQ(requests(), 1u);
}

TEST_F(Images, OtherVersionsAndMissingPathsAskNothing) {
  auto cache = attached();
  // The version has to match exactly. "14.2" is a mere prefix of "14.22", and "../14.22" would
  // step out of the root if it were used as a directory name.
  for (const char* version : {"14.22.1", "14.2", "14.22 ", "../14.22"}) {
    EXPECT_FALSE(served(cache, version, Ref{Ref::ChampionIcon{1}})) << version;
  }
  EXPECT_FALSE(served(cache, "14.22", Ref{Ref::ChampionIcon{999}})) << "not in the index";
  EXPECT_FALSE(served(cache, "14.22", Ref{Ref::ProfileIcon{-1}}));
  EXPECT_EQ(requests(), 0u);
  EXPECT_FALSE(served(empty_cache(), "14.22", Ref{Ref::ChampionIcon{1}})) << "nothing attached";
  EXPECT_EQ(requests(), 0u);
}

TEST_F(Images, SkinsAndChromasComeFromTheirChampionsDocument) {
  // Skin 2001 and chroma 2503 both belong to champion 2: the thousands of the id name the
  // champion, 2503 / 1000 = 2.
  testing::serve_champion(lcu, 2, 2);
  const std::string skin_base = "/lol-game-data/assets/ASSETS/Characters/Champion/Skins/Skin1";
  testing::serve_image(lcu, skin_base + "/Tile.jpg", testing::tiny_jpeg());
  testing::serve_image(lcu, "/lol-game-data/assets/v1/champion-chroma-images/2/2503.png", testing::tiny_webp());
  testing::serve_image(lcu, "/lol-game-data/assets/v1/profile-icons/29.jpg", testing::tiny_jpeg());
  auto cache = attached();

  auto tile = served(cache, "14.22", Ref{Ref::Skin{2001, SkinImage::Tile}});
  ASSERT_TRUE(tile);
  EXPECT_EQ(tile->content_type, "image/jpeg");
  auto chroma = served(cache, "14.22", Ref{Ref::Chroma{2503}});
  ASSERT_TRUE(chroma);
  EXPECT_EQ(chroma->content_type, "image/webp");
  EXPECT_TRUE(served(cache, "14.22", Ref{Ref::ProfileIcon{29}}));
  EXPECT_FALSE(served(cache, "14.22", Ref{Ref::Chroma{2001}})) << "a skin's own entry has no chroma image";
  // 2999 also leads to champion 2, whose document has no such skin. The answer comes from the map
  // already loaded, so the four skin and chroma lookups cost one document request in total.
  EXPECT_FALSE(served(cache, "14.22", Ref{Ref::Skin{2999, SkinImage::Splash}}));
  EXPECT_EQ(testing::requests_under(lcu, "/lol-game-data/assets/v1/champions/"), 1u);
}

TEST_F(Images, SkinsOfChampionsOutsideTheCatalogAskNothingAndStoreNothing) {
  // The fake client answers 404 to each, which would be stored as "no skins".
  auto cache = attached();
  // Each id leads to a champion that is not in the catalog: 4000 and 4503 to 4, 999001 to 999, 999
  // and 0 to 0. The extremes of the 32-bit range are included; the lowest is written as a
  // subtraction because 2147483648 does not fit an int before it is negated.
  const Ref refs[] = {
      Ref{Ref::Skin{4000, SkinImage::Splash}},       Ref{Ref::Skin{999001, SkinImage::Tile}},
      Ref{Ref::Skin{2147483647, SkinImage::Loading}}, Ref{Ref::Skin{-1000, SkinImage::Splash}},
      Ref{Ref::Skin{-2147483647 - 1, SkinImage::Tile}}, Ref{Ref::Skin{999, SkinImage::Splash}},
      Ref{Ref::Chroma{4503}},                         Ref{Ref::Chroma{0}},
  };
  for (const Ref& ref : refs) EXPECT_FALSE(served(cache, "14.22", ref)) << format_asset_ref(ref);
  // Looks at all requests, whatever their path. The checks below cover disk and memory, where a
  // stored "no skins" would outlast this call.
  EXPECT_EQ(lcu.requests().size(), 0u);
  EXPECT_FALSE(fs::exists(root.path() / "14.22" / "skins"));
  EXPECT_FALSE(fs::exists(root.path() / "14.22" / "img"));
  EXPECT_TRUE(cache.state().read([](const AssetState& state) { return state.skins.empty(); }));
}

TEST_F(Images, UnsafeStoredPathsAreRefusedAndNeverRequested) {
  auto cache = attached();
  for (const char* path : {"/lol-game-data/assets/../x.png", "/lol-game-data/asset.png", "/riotclient/kill"}) {
    cache.state().write([&](AssetState& state) {
      // The index is shared through a pointer, so a changed copy is swapped in and the shared one
      // is left as it was.
      auto index = std::make_shared<Index>(*state.index);
      index->spells[1] = path;
      state.index = std::move(index);
    });
    // A refused path is an error, unlike an id missing from the index, which gives an empty
    // answer.
    auto refused = image(cache, "14.22", Ref{Ref::Spell{1}});
    ASSERT_FALSE(refused) << path;
    EXPECT_EQ(refused.error().to_string(), std::string("refusing to fetch ") + path + ": not a game-data asset");
  }
  EXPECT_EQ(lcu.requests().size(), 0u);
}

TEST_F(Images, FailedFetchesAndWritesLeaveNoFile) {
  const std::string spell_icon = "/lol-game-data/assets/DATA/Spells/Icons2D/Summoner_1.png";
  auto cache = attached();
  EXPECT_FALSE(served(cache, "14.22", Ref{Ref::Spell{1}})) << "the client's 404";
  // A 404 means there is no such image, but a 500 is an error. This answer holds for one request,
  // so the fetches below get the client's regular one.
  lcu.answer_once("GET", spell_icon, testing::respond(500, R"({"message":"busy"})"));
  auto failed = image(cache, "14.22", Ref{Ref::Spell{1}});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), AssetError::Kind::Lcu);
  // Not even the directory exists, so it is made only once there are bytes to store.
  EXPECT_FALSE(fs::exists(root.path() / "14.22" / "img"));

  // A file where the image directory should be.
  testing::serve_image(lcu, spell_icon, "");
  std::ofstream(root.path() / "14.22" / "img") << "x";
  auto unwritable = image(cache, "14.22", Ref{Ref::Spell{1}});
  ASSERT_FALSE(unwritable);
  // The fetch itself worked here; failing to store the bytes is enough to fail the call.
  EXPECT_EQ(unwritable.error().kind(), AssetError::Kind::Cache);
  fs::remove(root.path() / "14.22" / "img");
  auto empty = served(cache, "14.22", Ref{Ref::Spell{1}});
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->content_type, "application/octet-stream");
  // One request each for the 404, the 500, the failed write and the final success: no failure is
  // remembered. An empty body counts as an image.
  EXPECT_EQ(requests(), 4u);
}

// The device server fetches images on its worker threads, whose contexts end
// before the League client's handle: a connection such a fetch opened must
// not outlive its context in the handle's pool (ASan sees the socket's
// service freed under it otherwise).
TEST_F(Images, AFetchOnAContextThatEndsFirstLeavesNoConnectionBehind) {
  testing::serve_image(lcu, std::string(kIcon1), testing::tiny_png());
  auto cache = attached();
  {
    // The inner block destroys this context before detach_client() runs, which is the order under
    // test.
    boost::asio::io_context worker;
    std::optional<ImageResult> result;
    boost::asio::co_spawn(
        worker,
        [&]() -> boost::asio::awaitable<void> {
          const Ref icon{Ref::ChampionIcon{1}};
          result = co_await cache.image("14.22", icon);
        },
        boost::asio::detached);
    worker.run_for(std::chrono::seconds(5));
    // Three separate questions: did the coroutine finish within the five seconds, did it end
    // without an error, and was there an image.
    ASSERT_TRUE(result && *result && **result) << "the image was not served";
  }
  // Letting go of the League client's handle closes whatever its pool holds.
  detach_client(cache);
  EXPECT_TRUE(served(cache, "14.22", Ref{Ref::ChampionIcon{1}})) << "served from disk afterwards";
}

TEST_F(Images, ConcurrentRequestsForOneMissingImageLeaveOneWholeFile) {
  std::string big(256 * 1024, 'x');
  big.replace(0, 4, "\x89PNG");
  // The 50 ms delay keeps the first answer back long enough for the other requests to start while
  // the image is still missing.
  lcu.answer("GET", std::string(kIcon1),
             testing::FakeAnswer{.status = 200, .body = big, .headers = {}, .delay = std::chrono::milliseconds(50)});
  auto cache = attached();
  constexpr int kRequests = 4;
  // Every slot starts as an error, so a fetch that never ran cannot pass for a served one.
  std::vector<ImageResult> results(kRequests, AssetError());
  run([&]() -> boost::asio::awaitable<void> {
    // All four are waiting on the League client or the disk at once.
    const auto executor = co_await boost::asio::this_coro::executor;
    for (int i = 0; i < kRequests; ++i) {
      // The index is captured by value because the loop has moved on by the time a fetch writes
      // its slot.
      auto fetch = [&cache, &results, i]() -> boost::asio::awaitable<void> {
        const Ref icon{Ref::ChampionIcon{1}};
        results[i] = co_await cache.image("14.22", icon);
      };
      boost::asio::co_spawn(executor, fetch, boost::asio::detached);
    }
    co_return;
  });
  for (const auto& result : results) {
    ASSERT_TRUE(result && *result) << "every request is served";
    EXPECT_EQ(*(*result)->bytes, big);
  }
  // Sharing one fetch is allowed but not required: anything up to one request per caller passes.
  // What must hold is that the callers' writes end in a single complete file.
  EXPECT_LE(requests(), static_cast<std::size_t>(kRequests));
  const fs::path img = root.path() / "14.22" / "img";
  EXPECT_EQ(std::distance(fs::directory_iterator(img), fs::directory_iterator()), 1) << "no partial file left";
  std::ifstream file(img / "champion_1_icon", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), big);
}

}  // namespace
}  // namespace tarn::assets
