/*
 * Checks stat_regular_file on real files in a temporary directory: a regular file gives its size
 * and modification time, and a folder or a missing path gives nullopt. The results are compared as
 * a whole and field by field. The tests set file times themselves with last_write_time, so they
 * needn't wait for the clock to move.
 */
#include "server/http/file_stat.hpp"

#include <chrono>
#include <fstream>

#include <gtest/gtest.h>

#include "support/temp_directory.hpp"

namespace tarn::server {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Replaces the whole content; the stream closes at the end of the statement, so the stat that
// follows sees all the bytes.
void write(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(FileStat, SizeAndTimeOfARegularFileAndNoneForAnythingElse) {
  testing::TempDirectory dir("tarn-file-stat-");
  // A name beyond ASCII, as the web folder may hold.
  const fs::path file = dir.path() / fs::path(u8"app-\u00E9\u65E5.js");
  write(file, "let a = 1;");
  fs::create_directory(dir.path() / "folder");

  const auto stat = stat_regular_file(file);
  ASSERT_TRUE(stat);
  EXPECT_EQ(stat->size, 10u);
  EXPECT_EQ(stat_regular_file(file), stat) << "an unchanged file stats the same";
  EXPECT_EQ(stat_regular_file(dir.path() / "folder"), std::nullopt);
  EXPECT_EQ(stat_regular_file(dir.path() / "missing.js"), std::nullopt);
  EXPECT_EQ(stat_regular_file(dir.path() / "missing" / "a.js"), std::nullopt);
}

TEST(FileStat, AChangedTimeOrSizeIsSeen) {
  testing::TempDirectory dir("tarn-file-stat-");
  const fs::path file = dir.path() / "a.js";
  write(file, "abc");
  const fs::file_time_type written = fs::last_write_time(file);

  struct Case {
    const char* name;
    fs::file_time_type time;
  };
  const Case cases[] = {
      {"a second earlier", written - 1s},
      {"an hour later", written + 1h},
      {"a year later", written + std::chrono::hours(24 * 365)},
  };
  auto before = stat_regular_file(file);
  ASSERT_TRUE(before);
  for (const Case& each : cases) {
    fs::last_write_time(file, each.time);
    const auto after = stat_regular_file(file);
    ASSERT_TRUE(after) << each.name;
    EXPECT_NE(after->modified_ns, before->modified_ns) << each.name;
    EXPECT_EQ(after->size, 3u) << each.name;
    // Each time is compared with the one set just before it, so the steps go back a second and
    // then forward.
    before = after;
  }

  // The same time, another size.
  const fs::file_time_type time = written + 2h;
  fs::last_write_time(file, time);
  const auto first = stat_regular_file(file);
  write(file, "abcd");
  // Writing moved the modification time, so it's set back; only the size can now tell the two
  // states apart.
  fs::last_write_time(file, time);
  const auto rewritten = stat_regular_file(file);
  ASSERT_TRUE(first);
  ASSERT_TRUE(rewritten);
  EXPECT_EQ(rewritten->modified_ns, first->modified_ns);
  EXPECT_EQ(rewritten->size, 4u);
}

}  // namespace
}  // namespace tarn::server
