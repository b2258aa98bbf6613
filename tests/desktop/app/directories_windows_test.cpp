// The data directory on Windows, from the process's own (wide) environment.
#include <windows.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "desktop/app/directories.hpp"

namespace tarn::desktop {
namespace {

// Gives nullopt for a variable that is not set and an empty string for one set to nothing, so that
// write can restore either state exactly.
std::optional<std::wstring> read(const wchar_t* name) {
  // Windows limits a variable to 32,767 characters, so with the terminator any value fits and no
  // second call is needed.
  std::wstring value(32768, L'\0');
  ::SetLastError(ERROR_SUCCESS);
  const DWORD length = ::GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
  // A length of 0 means either an empty value or a failure. Only the last error tells them apart,
  // which is why it is cleared before the call.
  if (length == 0 && ::GetLastError() != ERROR_SUCCESS) return std::nullopt;
  value.resize(length);
  return value;
}

// A null value removes the variable, while an empty string sets it to nothing.
void write(const wchar_t* name, const std::optional<std::wstring>& value) {
  ::SetEnvironmentVariableW(name, value ? value->c_str() : nullptr);
}

// Sets the two variables for one case and restores what was there.
class WideVariables {
 public:
  // The initialisers run before the body, so the old values are read before they are overwritten.
  // A null argument removes that variable for the case.
  WideVariables(const wchar_t* data_dir, const wchar_t* local_app_data)
      : old_data_dir_(read(L"TARN_DATA_DIR")), old_local_app_data_(read(L"LOCALAPPDATA")) {
    ::SetEnvironmentVariableW(L"TARN_DATA_DIR", data_dir);
    ::SetEnvironmentVariableW(L"LOCALAPPDATA", local_app_data);
  }
  ~WideVariables() {
    write(L"TARN_DATA_DIR", old_data_dir_);
    write(L"LOCALAPPDATA", old_local_app_data_);
  }
  // A copy would restore the old values a second time, at the end of its own life.
  WideVariables(const WideVariables&) = delete;
  WideVariables& operator=(const WideVariables&) = delete;

 private:
  std::optional<std::wstring> old_data_dir_;
  std::optional<std::wstring> old_local_app_data_;
};

// Reading the variables through a narrow code page would lose some of these characters, so this
// passes only if the path stays wide all the way.
TEST(DirectoriesOnWindows, TheDataDirectoryKeepsEveryCharacterOfTheVariables) {
  struct Case {
    const char* name;
    const wchar_t* data_dir;
    const wchar_t* local_app_data;
    std::wstring expected;
  };
  // The user names lie outside any single code page.
  const Case cases[] = {
      {"%LOCALAPPDATA%\\Tarn", nullptr, L"C:\\Users\\Zo\u00EB \u65E5\u672C\\AppData\\Local",
       L"C:\\Users\\Zo\u00EB \u65E5\u672C\\AppData\\Local\\Tarn"},
      {"TARN_DATA_DIR as it is", L"D:\\\u0414\u0430\u043D\u043D\u044B\u0435\\tarn", L"C:\\Users\\a\\AppData\\Local",
       L"D:\\\u0414\u0430\u043D\u043D\u044B\u0435\\tarn"},
      {"neither", nullptr, nullptr, L"tarn-data"},
  };
  for (const Case& each : cases) {
    const WideVariables set(each.data_dir, each.local_app_data);
    // native() is the wide string itself, so the comparison converts nothing.
    EXPECT_EQ(data_directory(process_environment()).native(), each.expected) << each.name;
  }
}

}  // namespace
}  // namespace tarn::desktop
