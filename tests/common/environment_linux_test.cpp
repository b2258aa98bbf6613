// Environment variables on Linux: the bytes as they are.
#include <string>

#include <gtest/gtest.h>

#include "common/environment.hpp"
#include "support/scoped_variable.hpp"

namespace tarn {
namespace {

// The cases cover well-formed UTF-8, a lone Latin-1 byte, an empty value and no value at all.
TEST(Environment, ValuesAreTheBytesAsTheyAre) {
  struct Case {
    const char* name;
    std::optional<std::string> value;
  };
  const Case cases[] = {
      {"UTF-8", "/home/zo\xC3\xAB/\xE6\x97\xA5\xE6\x9C\xAC"},
      {"not UTF-8 (a Latin-1 file name)", "/home/zo\xEB"},
      {"empty is a value", ""},
      {"unset", std::nullopt},
  };
  for (const Case& each : cases) {
    const testing::ScopedVariable set("TARN_ENVIRONMENT_TEST", each.value);
    // The two sides are compared as optionals: the empty case needs an engaged, empty string and
    // the unset case needs nullopt, so a reader that merged the two would fail one of them.
    EXPECT_EQ(environment_variable("TARN_ENVIRONMENT_TEST"), each.value) << each.name;
  }
}

TEST(Environment, APathFromAValueHasTheSameBytes) {
  // The byte 0xEB followed by a slash is not valid UTF-8, so a conversion that checked or replaced
  // characters would change the path.
  EXPECT_EQ(path_from_environment("/home/zo\xEB/x").native(), "/home/zo\xEB/x");
}

}  // namespace
}  // namespace tarn
