// Modification times that std::filesystem cannot set (its clock ends in 2262),
// set with the system call.
#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "server/http/file_stat.hpp"
#include "support/temp_directory.hpp"

namespace tarn::server {
namespace {

TEST(FileStatOnLinux, TimesBeyondTheYear2262AreToldApart) {
  testing::TempDirectory dir("tarn-file-stat-");
  const std::filesystem::path file = dir.path() / "a.js";
  std::ofstream(file) << "abc";
  const auto stat_at = [&](time_t seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    EXPECT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    return stat_regular_file(file);
  };
  // 2275-06-01 and a day later: nanoseconds since 1970 no longer fit 64 bits.
  const auto first = stat_at(9'637'920'000);
  const auto second = stat_at(9'637'920'000 + 86'400);
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  EXPECT_NE(first->modified_ns, second->modified_ns);
  EXPECT_EQ(stat_at(9'637'920'000), first);
}

}  // namespace
}  // namespace tarn::server
