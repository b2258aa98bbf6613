// The Windows installer steps that run without starting anything: the
// package's file name by its content and the package written to disk.
#include "desktop/app/update/installer.hpp"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "support/temp_directory.hpp"

namespace tarn::desktop::update {
namespace {

namespace fs = std::filesystem;

// None of the eight bytes is zero, so building the string from a plain literal keeps them whole,
// and as a std::string it can be joined with "rest" below.
const std::string kMsiMagic = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

// Binary mode matters on Windows: text mode would turn "\r\n" into "\n" and take a 0x1A byte as
// the end of the file, and the package written below holds both. A file that cannot be opened
// reads as an empty string.
std::string read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(InstallerOnWindows, ThePackageIsNamedByItsContent) {
  struct Case {
    const char* name;
    std::string package;
    std::string expected;  // the file name, or the error's text
  };
  const Case cases[] = {
      {"a program", "MZ\x90\x00 rest", "tarn-installer.exe"},
      {"an installer database", kMsiMagic + "rest", "tarn-installer.msi"},
      {"a shell script", "#!/bin/sh\n", "the package is neither an .exe nor an .msi installer"},
      {"nothing", "", "the package is neither an .exe nor an .msi installer"},
  };
  for (const Case& each : cases) {
    const auto name = installer_file_name(each.package);
    // Name and error text share one expected field, so a refusal where a name is due fails the
    // comparison too, and the other way round.
    EXPECT_EQ(name ? *name : name.error().text, each.expected) << each.name;
  }
}

TEST(InstallerOnWindows, EachPackageIsWrittenWholeIntoAFreshDirectory) {
  testing::TempDirectory root("tarn-installer-");
  // The explicit length 7 keeps the zero byte, where a plain literal would end. With the 3 MiB of
  // filler the package is 3,145,735 bytes.
  const std::string package = std::string("MZ\r\n\0\x1A\xFF", 7) + std::string(3 << 20, 'p');
  const auto first = write_package(root.path(), package, "tarn-installer.exe");
  // The same root and file name as the first call: had both gone to one directory, the second
  // package would have replaced the first.
  const auto second = write_package(root.path(), "MZ second", "tarn-installer.exe");
  ASSERT_TRUE(first) << first.error().text;
  ASSERT_TRUE(second) << second.error().text;
  EXPECT_EQ(first->filename(), "tarn-installer.exe");
  EXPECT_EQ(first->parent_path().parent_path(), root.path());
  EXPECT_NE(first->parent_path(), second->parent_path());
  EXPECT_EQ(read_file(*first), package);
  EXPECT_EQ(read_file(*second), "MZ second");

  // Two levels are missing here, and the refusal shows that the root's parents are not created on
  // the way.
  const auto refused = write_package(root.path() / "missing" / "deeper", package, "tarn-installer.exe");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().text.starts_with("making the download directory: ")) << refused.error().text;
}

}  // namespace
}  // namespace tarn::desktop::update
