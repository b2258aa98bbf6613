// Environment variables on Windows: set in the wide form, read back as UTF-8.
#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "common/environment.hpp"

namespace tarn {
namespace {

constexpr const wchar_t* kName = L"TARN_ENVIRONMENT_TEST";

// Sets the variable for one test and removes it afterwards.
class WideVariable {
 public:
  explicit WideVariable(const std::wstring& value) { ::SetEnvironmentVariableW(kName, value.c_str()); }
  // A null value deletes the variable, whereas an empty string leaves it set to nothing. The
  // second read in AnEmptyValueIsNotAMissingOne depends on this.
  ~WideVariable() { ::SetEnvironmentVariableW(kName, nullptr); }
  // A copy would delete the variable when it went out of scope, while the first guard was still in
  // use.
  WideVariable(const WideVariable&) = delete;
  WideVariable& operator=(const WideVariable&) = delete;
};

TEST(Environment, WideValuesAreReadAsUtf8) {
  struct Case {
    const char* name;
    std::wstring value;
    std::string expected;
  };
  const Case cases[] = {
      {"ASCII", L"C:\\Users\\ana\\AppData\\Local", "C:\\Users\\ana\\AppData\\Local"},
      // Outside any single code page: the narrow environment cannot hold it.
      {"beyond the code page", L"C:\\Users\\Zo\u00EB \u65E5\u672C \U0001F600", "C:\\Users\\Zo\xC3\xAB \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80"},
      {"longer than the first buffer", std::wstring(300, L'\u00E9'), [] {
         // U+00E9 is one wide unit but two bytes in UTF-8, so the 300 units come back as 600
         // bytes.
         std::string text;
         for (int i = 0; i < 300; ++i) text += "\xC3\xA9";
         return text;
       }()},
      {"an unpaired surrogate", std::wstring(L"a") + wchar_t(0xD800) + L"b", "a\xEF\xBF\xBD" "b"},
  };
  for (const Case& each : cases) {
    // The guard ends with each pass, so no case sees the value of the one before.
    const WideVariable set(each.value);
    EXPECT_EQ(environment_variable("TARN_ENVIRONMENT_TEST"), each.expected) << each.name;
  }
}

TEST(Environment, AnEmptyValueIsNotAMissingOne) {
  {
    // The inner block ends the guard before the second read, which must then find no variable.
    const WideVariable set(L"");
    EXPECT_EQ(environment_variable("TARN_ENVIRONMENT_TEST"), std::string());
  }
  EXPECT_EQ(environment_variable("TARN_ENVIRONMENT_TEST"), std::nullopt);
}

TEST(Environment, APathFromAValueKeepsEveryCharacter) {
  const WideVariable set(L"C:\\Users\\Zo\u00EB\\\u65E5\u672C");
  const auto value = environment_variable("TARN_ENVIRONMENT_TEST");
  // Stops the test here when there is no value, since the next line dereferences it.
  ASSERT_TRUE(value);
  // The native form is wide on Windows, so the UTF-8 bytes must be decoded to UTF-16 again;
  // reading them in a narrow code page would garble the characters.
  EXPECT_EQ(path_from_environment(*value).native(), L"C:\\Users\\Zo\u00EB\\\u65E5\u672C");
}

}  // namespace
}  // namespace tarn
