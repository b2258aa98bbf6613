// Environment variables on Windows: read in the wide form and given as UTF-8
// (an unpaired surrogate becomes U+FFFD).
#include <windows.h>

#include <string>

#include "common/environment.hpp"
#include "common/text.hpp"

namespace tarn {

std::optional<std::string> environment_variable(const char* name) {
  const std::u16string wide_name = to_utf16(name);
  const std::wstring key(wide_name.begin(), wide_name.end());
  std::wstring value(64, L'\0');
  for (;;) {
    // An empty value also gives 0; only the error code tells it from a
    // missing variable.
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length = ::GetEnvironmentVariableW(key.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (::GetLastError() != ERROR_SUCCESS) return std::nullopt;
      return std::string();
    }
    // Too small: the length asked for counts the terminating zero.
    if (length >= value.size()) {
      value.resize(length);
      continue;
    }
    value.resize(length);
    return from_utf16_lossy(std::u16string(value.begin(), value.end()));
  }
}

}  // namespace tarn
