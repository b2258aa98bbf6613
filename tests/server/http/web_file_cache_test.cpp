/*
 * Checks a cache of file contents, keyed by path and file stat, with a limit on the total bytes
 * and another on one file. Each test keeps a buffer, then looks it up with the same or another
 * stat and reads kept_bytes() to see what the cache still holds.
 */
#include "server/http/web_file_cache.hpp"

#include <gtest/gtest.h>

namespace tarn::server {
namespace {

const FileStat kFirst{3, 100};
// The size is the same as in kFirst, so a lookup that compared sizes alone would return stale
// bytes.
const FileStat kChanged{3, 200};

TEST(WebFileCache, AVersionIsKeptOnceAndAChangedFileIsNotServedFromIt) {
  WebFileCache cache(100, 10);
  EXPECT_FALSE(cache.find("/web/a.js", kFirst));
  const auto kept = cache.keep("/web/a.js", kFirst, "abc");
  EXPECT_EQ(*kept, "abc");
  EXPECT_EQ(cache.find("/web/a.js", kFirst), kept) << "the same buffer, not a copy";
  EXPECT_EQ(cache.keep("/web/a.js", kFirst, "abc"), kept) << "a second read of the same version gives way";
  EXPECT_FALSE(cache.find("/web/a.js", kChanged));
  EXPECT_EQ(cache.kept_bytes(), 0u) << "the old version is let go";
}

TEST(WebFileCache, KeepsOnlyWhatFitsAndWhatWasReadWhole) {
  struct Case {
    const char* name;
    FileStat stat;
    std::string bytes;
  };
  const Case cases[] = {
      {"larger than one file may be", {11, 1}, std::string(11, 'x')},
      {"shorter than the file's size", {5, 1}, "abc"},
  };
  for (const Case& c : cases) {
    WebFileCache cache(100, 10);
    // keep() hands back the bytes even when it refuses to store them, so the caller can answer
    // without a special case.
    EXPECT_EQ(*cache.keep("/web/f", c.stat, c.bytes), c.bytes) << c.name << ": still served";
    EXPECT_FALSE(cache.find("/web/f", c.stat)) << c.name;
    EXPECT_EQ(cache.kept_bytes(), 0u) << c.name;
  }
}

TEST(WebFileCache, TheTotalIsBoundedAndTheLeastRecentlyUsedGoesFirst) {
  WebFileCache cache(20, 10);
  const FileStat ten{10, 1};
  // Holding this pointer keeps the buffer alive after the cache evicts it, which the last lookup
  // depends on.
  auto a = cache.keep("/a", ten, std::string(10, 'a'));
  cache.keep("/b", ten, std::string(10, 'b'));
  EXPECT_TRUE(cache.find("/a", ten));  // a is now used more recently than b
  // Two files of 10 bytes fill the limit of 20, so this third one forces one out.
  cache.keep("/c", ten, std::string(10, 'c'));
  EXPECT_EQ(cache.kept_bytes(), 20u);
  EXPECT_FALSE(cache.find("/b", ten)) << "b went";
  EXPECT_TRUE(cache.find("/c", ten));

  // a goes next, but an answer still sends it: the next request gets that
  // buffer rather than a second copy.
  cache.keep("/d", ten, std::string(10, 'd'));
  EXPECT_LE(cache.kept_bytes(), 20u);
  EXPECT_EQ(cache.find("/a", ten), a);
  // Finding a again must not push the total to 30.
  EXPECT_LE(cache.kept_bytes(), 20u);
}

}  // namespace
}  // namespace tarn::server
