// Environment variables as text. Windows keeps the environment in UTF-16 and
// hands the narrow form out in the system's code page, which cannot hold every
// name; its value is read in the wide form and given as UTF-8. Elsewhere the
// value is the bytes as they are, which is also what paths are made of there.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarn {

// The variable's value (possibly empty), or none when it is not set. `name`
// is ASCII.
std::optional<std::string> environment_variable(const char* name);

// A path from a value read by environment_variable: UTF-8 on Windows, the
// system's own bytes elsewhere (a char8_t path is taken without conversion
// there).
inline std::filesystem::path path_from_environment(std::string_view value) {
  return std::filesystem::path(std::u8string(value.begin(), value.end()));
}

}  // namespace tarn
