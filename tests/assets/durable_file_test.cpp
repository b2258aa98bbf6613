#include "assets/durable_file.hpp"

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_directory.hpp"

namespace tarn::assets {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Bytes that a text-mode write or a stray conversion would change.
const std::string kNewBytes = std::string("new\r\nline\n\0\xFF\x1A end", 18);
const std::string kOldBytes = "the old file, longer than the new one, whole";

TEST(DurableFile, WritesExactlyTheBytesAndTruncatesWhatWasThere) {
  testing::TempDirectory dir("tarn-durable-");
  const fs::path path = dir.path() / "data.json";
  ASSERT_FALSE(write_file_durably(path, kOldBytes));
  EXPECT_EQ(read_file(path), kOldBytes);
  ASSERT_FALSE(write_file_durably(path, kNewBytes));
  EXPECT_EQ(read_file(path), kNewBytes);
  ASSERT_FALSE(write_file_durably(path, ""));
  EXPECT_EQ(fs::file_size(path), 0u);
}

TEST(DurableFile, ReplaceMovesTheNewFileOverTheOldOne) {
  testing::TempDirectory dir("tarn-durable-");
  const fs::path target = dir.path() / "data.json";
  const fs::path partial = dir.path() / "data.partial";
  ASSERT_FALSE(write_file_durably(target, kOldBytes));
  ASSERT_FALSE(write_file_durably(partial, kNewBytes));
  EXPECT_EQ(read_file(target), kOldBytes) << "the target changed before the replace";

  ASSERT_FALSE(replace_file_durably(partial, target));
  EXPECT_EQ(read_file(target), kNewBytes);
  EXPECT_FALSE(fs::exists(partial));

  // A target that does not exist yet is simply created.
  const fs::path fresh = dir.path() / "fresh.json";
  ASSERT_FALSE(write_file_durably(partial, kOldBytes));
  ASSERT_FALSE(replace_file_durably(partial, fresh));
  EXPECT_EQ(read_file(fresh), kOldBytes);
}

// Windows refuses to replace a file that a reader holds open; Linux replaces
// it under the reader. Either way the target is one whole file, the one the
// result tells of, and the reader still reads the old file whole.
TEST(DurableFile, ReplaceUnderAnOpenReaderLeavesTheOldOrTheNewFileWhole) {
  testing::TempDirectory dir("tarn-durable-");
  const fs::path target = dir.path() / "data.json";
  const fs::path partial = dir.path() / "data.partial";
  ASSERT_FALSE(write_file_durably(target, kOldBytes));
  ASSERT_FALSE(write_file_durably(partial, kNewBytes));

  std::ifstream reader(target, std::ios::binary);
  ASSERT_TRUE(reader.is_open());
  const std::error_code error = replace_file_durably(partial, target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(reader), std::istreambuf_iterator<char>()), kOldBytes);
  reader.close();

  if (error) {
    EXPECT_EQ(read_file(target), kOldBytes) << error.message();
    EXPECT_EQ(read_file(partial), kNewBytes);
  } else {
    EXPECT_EQ(read_file(target), kNewBytes);
    EXPECT_FALSE(fs::exists(partial));
  }
}

TEST(DurableFile, MissingFolderOrSourceIsAnErrorAndCreatesNothing) {
  testing::TempDirectory dir("tarn-durable-");
  EXPECT_TRUE(write_file_durably(dir.path() / "absent" / "data.json", kNewBytes));
  EXPECT_TRUE(replace_file_durably(dir.path() / "absent.partial", dir.path() / "data.json"));
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
}  // namespace tarn::assets
