// The asset disk cache on a real directory: name checks, whole-file writes
// (also when they fail or race), tolerant reads, the start-up search and
// pruning.
#include "assets/cache.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "common/runtime.hpp"
#include "support/log_capture.hpp"

namespace tarn::assets {
namespace {

namespace fs = std::filesystem;

// Drives DiskCache against real files in a temporary directory and checks both the returned
// results and what is left on disk. The fixture gives each test its own root, runs the cache's
// coroutines to completion on a Runtime, and has helpers that read and write files without going
// through the cache, so damaged or foreign files can be planted. The tests move from name checks
// and paths to whole-file writes, then to typed catalog and image access, the search for the
// newest catalog and pruning. Log messages are captured under the target named here.
constexpr const char* kTarget = "tarn_assets::cache";

// A fresh cache root under the temporary directory, removed afterwards.
class CacheTest : public ::testing::Test {
 protected:
  // Two random numbers in the name keep test processes that run at the same time out of each
  // other's directories.
  static fs::path fresh_directory() {
    std::random_device random;
    auto path = fs::temp_directory_path() / ("tarn-assets-" + std::to_string(random()) + std::to_string(random()));
    fs::create_directories(path);
    return path;
  }
  // The error_code overload reports a failed removal instead of throwing, because an exception
  // leaving a destructor would end the whole test program. The members are still alive while this
  // body runs.
  ~CacheTest() override {
    std::error_code ignored;
    fs::remove_all(base_, ignored);
  }

  // Starts the coroutine on the runtime's executor and blocks the test thread until it ends. An
  // exception thrown inside the coroutine is rethrown by get(), so it fails the test. Calling this
  // from a runtime thread could block the very thread the task needs.
  template <class T>
  T wait(boost::asio::awaitable<T> task) {
    return boost::asio::co_spawn(runtime_.executor(), std::move(task), boost::asio::use_future).get();
  }

  // Sorted because a directory iterator gives names in no specified order. It looks one level deep
  // and throws if the directory does not exist.
  static std::vector<std::string> listing(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
  }

  // Reads in binary mode so that no line ending is converted. A file that cannot be opened reads
  // as an empty string, so an empty result alone does not prove that the file exists.
  static std::string contents(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }

  // Writes straight to disk, past the cache's name checks and its temporary file, and creates the
  // parent directories first.
  static void put(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }

  // Declaration order matters, as members are built from top to bottom: root_ is derived from
  // base_, and cache_ needs both root_ and the executor of runtime_. Destruction runs the other
  // way, so the cache goes before the runtime it uses. Only base_ exists on disk at first; root_
  // appears with the first write.
  Runtime runtime_{1, 4};
  fs::path base_ = fresh_directory();
  fs::path root_ = base_ / "assets";
  DiskCache cache_{root_, runtime_.blocking_executor()};
};

// Each entry must be refused both as a version and as a locale. They cover climbing out of the
// root, both kinds of separator, a drive prefix, the empty name, one character over the length
// limit, a non-ASCII letter and a trailing space.
std::vector<std::string> unsafe_names() {
  return {"..", "../x", "a/b", "a\\b", "C:", "", std::string(65, '1'), "\xC3\xA9", "14.23 "};
}

Data small_data(std::string version, std::optional<std::string> locale) {
  Data data;
  data.catalog.game_version = std::move(version);
  data.catalog.locale = std::move(locale);
  data.catalog.champions = {{266, "Aatrox", "Aatrox"}};
  data.index.champion_icons = {{266, "/lol-game-data/assets/v1/champion-icons/266.png"}};
  return data;
}

TEST(IsSafeSegment, AcceptsOnlyShortPlainNames) {
  struct Case {
    std::string text;
    bool safe;
  };
  // The length limit lies between 64 and 65 characters. A single dot passes, but two in a row are
  // refused anywhere in the name, even in a..b. The name with a NUL is built with an explicit
  // length of 3; without it the string would end at a, which is an accepted name.
  const std::vector<Case> cases = {
      {"14.23.1", true},          {"en_US", true},     {".", true},          {"a-b_C.9", true},
      {std::string(64, 'a'), true}, {"", false},       {std::string(65, 'a'), false},
      {"..", false},              {"a..b", false},     {"...", false},       {"a/b", false},
      {"a\\b", false},            {"C:", false},       {"a b", false},       {"\xC3\xA9t\xC3\xA9", false},
      {std::string("a\0b", 3), false}, {"~", false},   {"%2e%2e", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_safe_segment(c.text), c.safe) << c.text;
}

TEST_F(CacheTest, PathsFollowTheLayoutAndRefuseUnsafeNames) {
  EXPECT_EQ(cache_.data_file_path("14.23", std::nullopt), root_ / "14.23" / "data-default.json");
  // No locale and the locale named default share one file, so the two cannot be stored side by
  // side.
  EXPECT_EQ(cache_.data_file_path("14.23", "default"), cache_.data_file_path("14.23", std::nullopt));
  EXPECT_EQ(cache_.data_file_path("14.23", "en_US"), root_ / "14.23" / "data-en_US.json");
  // The champion id goes into the name as a plain signed number, so -1 gives -1.json.
  EXPECT_EQ(cache_.skins_file_path("14.23", -1), root_ / "14.23" / "skins" / "-1.json");
  EXPECT_EQ(cache_.image_file_path("14.23", AssetRef{AssetRef::Skin{266001, SkinImage::Splash}}),
            root_ / "14.23" / "img" / "skin_266001_splash");
  EXPECT_EQ(cache_.image_file_path("14.23", AssetRef{AssetRef::Spell{4}}), root_ / "14.23" / "img" / "spell_4");
  for (const std::string& bad : unsafe_names()) {
    EXPECT_FALSE(cache_.data_file_path(bad, std::nullopt)) << bad;
    EXPECT_FALSE(cache_.data_file_path("14.23", bad)) << bad;
    EXPECT_FALSE(cache_.skins_file_path(bad, 1)) << bad;
    EXPECT_FALSE(cache_.image_file_path(bad, AssetRef{AssetRef::Perk{1}})) << bad;
  }
}

TEST_F(CacheTest, WriteAtomicLeavesOnlyTheTarget) {
  // Nothing has created the root or the version directory yet, so this also shows that the write
  // creates missing parents.
  const fs::path target = root_ / "14.23" / "data-en_US.json";
  ASSERT_TRUE(cache_.write_atomic(target, "first"));
  EXPECT_EQ(listing(root_ / "14.23"), (std::vector<std::string>{"data-en_US.json"}));
  ASSERT_TRUE(cache_.write_atomic(target, "second, longer"));
  EXPECT_EQ(contents(target), "second, longer");
  const fs::path image = root_ / "14.23" / "img" / "champion_266_icon";
  // The explicit length keeps the NUL inside the data, and the \r\n would show any text-mode
  // conversion.
  ASSERT_TRUE(cache_.write_atomic(image, std::string("\x89PNG\0\r\n", 7)));
  EXPECT_EQ(contents(image), std::string("\x89PNG\0\r\n", 7));
  EXPECT_EQ(listing(image.parent_path()), (std::vector<std::string>{"champion_266_icon"}));
}

TEST_F(CacheTest, AFailedWriteKeepsTheOldStateAndNoTemporaryFile) {
  // A directory where the file should be: the rename fails after the
  // temporary file was written.
  const fs::path blocked = root_ / "14.23" / "data-en_US.json";
  // The inner directory makes it visible if a failed write cleared away what stood at the target.
  fs::create_directories(blocked / "inside");
  auto written = cache_.write_atomic(blocked, "data");
  ASSERT_FALSE(written);
  // rfind with position 0 tests for a prefix. The rest of the message comes from the system and
  // differs between platforms.
  EXPECT_EQ(AssetError::cache(written.error()).to_string().rfind("asset cache: ", 0), 0u);
  EXPECT_EQ(listing(root_ / "14.23"), (std::vector<std::string>{"data-en_US.json"}));
  EXPECT_TRUE(fs::is_directory(blocked / "inside"));

  // A file where a directory should be: nothing can be created below it.
  put(root_ / "14.22", "not a directory");
  EXPECT_FALSE(cache_.write_atomic(root_ / "14.22" / "data-default.json", "data"));
  EXPECT_EQ(contents(root_ / "14.22"), "not a directory");
  put(root_ / "14.21" / "img", "not a directory either");
  // The same obstacle met through the coroutine: the failure must come back as a result, since an
  // exception would be rethrown by wait.
  auto image = wait(cache_.write_image_file("14.21", AssetRef{AssetRef::Perk{8005}}, "png"));
  EXPECT_FALSE(image);
  EXPECT_EQ(listing(root_ / "14.21"), (std::vector<std::string>{"img"}));
}

TEST_F(CacheTest, ConcurrentWritesOfOneFileEachLeaveAWholeFile) {
  const fs::path target = root_ / "v" / "img" / "spell_4";
  std::vector<std::string> payloads;
  // Each payload has its own letter and its own length, from 200000 for a to 207000 for h, so a
  // cut-off or mixed file equals none of them.
  for (char c = 'a'; c < 'a' + 8; ++c) payloads.push_back(std::string(200000 + (c - 'a') * 1000, c));
  std::atomic<int> failures = 0;
  std::vector<std::thread> writers;
  for (int round = 0; round < 3; ++round) {
    for (const std::string& payload : payloads) {
      // 24 threads, three for each payload, write to one target. Each holds its own copy of the
      // text; the failure counter is shared and therefore atomic.
      writers.emplace_back([&, payload] {
        if (!cache_.write_atomic(target, payload)) ++failures;
      });
    }
  }
  for (auto& writer : writers) writer.join();
  EXPECT_EQ(failures, 0);
  // Which writer finishes last is open, so any one payload is accepted as long as it is whole.
  EXPECT_NE(std::ranges::find(payloads, contents(target)), payloads.end()) << "one whole payload";
  EXPECT_EQ(listing(target.parent_path()), (std::vector<std::string>{"spell_4"}));
}

TEST_F(CacheTest, CatalogFilesRoundTripUnderCheckedNames) {
  const Data data = small_data("14.23", "en_US");
  ASSERT_TRUE(wait(cache_.write_data_file("14.23", "en_US", data)));
  EXPECT_EQ(contents(root_ / "14.23" / "data-en_US.json"), serialize_data(data));
  EXPECT_EQ(wait(cache_.read_data_file("14.23", "en_US")), data);
  // Reads do not fall back: neither another locale nor another version stands in for the file that
  // was asked for.
  EXPECT_FALSE(wait(cache_.read_data_file("14.23", std::nullopt)));
  EXPECT_FALSE(wait(cache_.read_data_file("14.22", "en_US")));

  for (const std::string& bad : unsafe_names()) {
    auto refused = wait(cache_.write_data_file(bad, "en_US", data));
    ASSERT_FALSE(refused) << bad;
    EXPECT_EQ(refused.error().message, "invalid version or locale");
    EXPECT_EQ(AssetError::cache(refused.error()).to_string(), "asset cache: invalid version or locale");
    EXPECT_FALSE(wait(cache_.write_data_file("14.23", bad, data))) << bad;
    EXPECT_FALSE(wait(cache_.read_data_file(bad, std::nullopt))) << bad;
    EXPECT_FALSE(wait(cache_.write_image_file(bad, AssetRef{AssetRef::Perk{1}}, "x"))) << bad;
  }
  // A version of ../x joined to the root would name a directory x beside assets, so the parent is
  // listed too. The three listings together show that no refused write left anything behind.
  EXPECT_EQ(listing(base_), (std::vector<std::string>{"assets"}));
  EXPECT_EQ(listing(root_), (std::vector<std::string>{"14.23"}));
  EXPECT_EQ(listing(root_ / "14.23"), (std::vector<std::string>{"data-en_US.json"}));
}

TEST_F(CacheTest, ImagesAreStoredAsSentAndMissingOnesReadAsNone) {
  const AssetRef icon{AssetRef::ChampionIcon{266}};
  EXPECT_FALSE(wait(cache_.read_image_file("14.23", icon)));
  const std::string bytes("\xFF\xD8\xFF\0jpeg", 8);
  ASSERT_TRUE(wait(cache_.write_image_file("14.23", icon, bytes)));
  EXPECT_EQ(wait(cache_.read_image_file("14.23", icon)), bytes);
  EXPECT_TRUE(fs::exists(root_ / "14.23" / "img" / "champion_266_icon"));
  // A directory under the image's name must read as no image, not raise an error.
  fs::create_directories(root_ / "14.23" / "img" / "spell_4");
  EXPECT_FALSE(wait(cache_.read_image_file("14.23", AssetRef{AssetRef::Spell{4}}))) << "a directory is no image";
}

TEST_F(CacheTest, ACorruptCatalogFileIsLoggedAndReadAsMissing) {
  testing::LogCapture log;
  const fs::path path = root_ / "14.23" / "data-default.json";
  put(path, "{");
  EXPECT_FALSE(wait(cache_.read_data_file("14.23", std::nullopt)));
  // Both calls name data-default.json, and each read logs the problem anew, which gives the two
  // messages expected below.
  EXPECT_FALSE(wait(cache_.read_data_file("14.23", "default")));
  const auto messages = log.messages(kTarget);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].rfind("ignoring corrupt cache file " + path.string() + ": ", 0), 0u) << messages[0];
  EXPECT_EQ(contents(path), "{") << "the bad file stays until a write replaces it";
  // Inserting at position 1 puts an empty catalog right after the opening brace, so the real one
  // becomes the repeat. The log must name the duplicate key, not the fields the empty first one
  // lacks.
  put(path, serialize_data(small_data("14.23", std::nullopt)).insert(1, R"("catalog":{},)"));
  EXPECT_FALSE(wait(cache_.read_data_file("14.23", std::nullopt)));
  EXPECT_NE(log.messages(kTarget).back().find("duplicate field `catalog`"), std::string::npos);
}

TEST_F(CacheTest, FindsTheNewestCatalogFile) {
  EXPECT_FALSE(wait(cache_.find_newest_data_file())) << "no root yet";
  // Times are set by hand because files written in quick succession may carry equal ones. The
  // candidates are two hours and one hour old, while the entries to be skipped are newer than
  // both, so a wrongly accepted one would win.
  const auto now = fs::file_time_type::clock::now();
  put(root_ / "14.22" / "data-en_US.json", "{}");
  put(root_ / "14.23" / "data-default.json", "{}");
  put(root_ / "14.23" / "data-en_US.partial", "{}");
  put(root_ / "14.23" / "skins" / "1.json", "{}");
  put(root_ / "not safe" / "data-fr_FR.json", "{}");
  put(root_ / "14.24", "a file, not a version directory");
  fs::last_write_time(root_ / "14.22" / "data-en_US.json", now - std::chrono::hours(2));
  fs::last_write_time(root_ / "14.23" / "data-default.json", now - std::chrono::hours(1));
  fs::last_write_time(root_ / "not safe" / "data-fr_FR.json", now);
  fs::last_write_time(root_ / "14.23" / "data-en_US.partial", now);
  EXPECT_EQ(wait(cache_.find_newest_data_file()), (CatalogLocation{"14.23", std::nullopt}));

  // An empty locale between data- and .json counts in the search but fails the name check on
  // reading. A caller must therefore be ready for a found location that then loads nothing.
  put(root_ / "14.25" / "data-.json", "{}");
  fs::last_write_time(root_ / "14.25" / "data-.json", now);
  EXPECT_EQ(wait(cache_.find_newest_data_file()), (CatalogLocation{"14.25", ""})) << "found, though it cannot load";
  EXPECT_FALSE(wait(cache_.read_data_file("14.25", "")));
}

TEST_F(CacheTest, AmongEqualTimesTheFirstListedWins) {
  const auto time = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const char* version : {"14.21", "14.22", "14.23"}) {
    put(root_ / version / "data-en_US.json", "{}");
    fs::last_write_time(root_ / version / "data-en_US.json", time);
  }
  // Directory order is unspecified, so the expected version is taken from the same kind of
  // iteration rather than fixed. This relies on the order staying the same while the directory is
  // unchanged.
  const std::string first_listed = fs::directory_iterator(root_)->path().filename().string();
  EXPECT_EQ(wait(cache_.find_newest_data_file()), (CatalogLocation{first_listed, "en_US"}));
}

TEST_F(CacheTest, PruningRemovesOnlyOtherVersionDirectories) {
  testing::LogCapture log;
  // The directory x passes the segment rules and is pruned like any old version. The name tmp dir
  // has a space, fails them and is left alone although it is not on the keep list.
  for (const char* name : {"14.21", "14.22", "14.23", "x", "tmp dir"}) put(root_ / name / "data-default.json", "{}");
  put(root_ / "14.20", "a single file is never removed");
  wait(cache_.prune_versions({"14.23", "14.22"}));
  EXPECT_EQ(listing(root_), (std::vector<std::string>{"14.20", "14.22", "14.23", "tmp dir"}));
  auto messages = log.messages(kTarget);
  // Log order follows directory order, which is unspecified, so the messages are sorted before
  // comparing.
  std::ranges::sort(messages);
  EXPECT_EQ(messages, (std::vector<std::string>{"pruned cached assets for 14.21", "pruned cached assets for x"}));
  // The last two calls have no expectation of their own; they pass as long as no exception comes
  // out of wait.
  wait(cache_.prune_versions({}));  // a missing root is no error either
  fs::remove_all(root_);
  wait(cache_.prune_versions({}));
}

TEST(AssetError, DisplaysEachVariantsText) {
  // Errors from the client pass through with no prefix, while the cache and data variants put
  // their own in front.
  EXPECT_EQ(AssetError::lcu(lcu::LcuError::status("GET", "/x", 500, "boom")).to_string(), "GET /x returned 500: boom");
  EXPECT_EQ(AssetError::lcu(lcu::LcuError::http("timed out")).to_string(), "http: timed out");
  // The expected text is built from the same error code because the wording depends on the
  // platform.
  EXPECT_EQ(AssetError::cache(IoError::from(std::make_error_code(std::errc::no_space_on_device))).to_string(),
            "asset cache: " + std::make_error_code(std::errc::no_space_on_device).message());
  EXPECT_EQ(AssetError::cache(background_task_failed()).to_string(), "asset cache: background task failed");
  EXPECT_EQ(AssetError::data("invalid type: null, expected struct RawChampion").to_string(),
            "unexpected game data: invalid type: null, expected struct RawChampion");
  EXPECT_EQ(AssetError::not_game_data("/lol-summoner/v1/current-summoner").to_string(),
            "refusing to fetch /lol-summoner/v1/current-summoner: not a game-data asset");
  EXPECT_EQ(fmt::format("{}", AssetError::data("x")), "unexpected game data: x");
}

}  // namespace
}  // namespace tarn::assets
