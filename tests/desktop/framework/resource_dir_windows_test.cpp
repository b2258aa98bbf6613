// The program's folder on Windows, from the module's file name.
#include <gtest/gtest.h>

#include "desktop/framework/platform.hpp"

namespace tarn::framework::platform {
namespace {

TEST(ResourceDirOnWindows, IsTheFolderOfThisProgram) {
  const auto folder = resource_dir();
  ASSERT_TRUE(folder);
  EXPECT_TRUE(folder->is_absolute()) << folder->string();
  EXPECT_TRUE(std::filesystem::is_regular_file(*folder / "platform_tests.exe")) << folder->string();
}

}  // namespace
}  // namespace tarn::framework::platform
