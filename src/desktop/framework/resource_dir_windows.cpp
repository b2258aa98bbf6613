// The folder of the program file, from the module's own file name.
#include <windows.h>

#include <string>

#include "desktop/framework/platform.hpp"

namespace tarn::framework::platform {

std::optional<std::filesystem::path> resource_dir() {
  std::wstring name(MAX_PATH, L'\0');
  // Long paths reach 32767 characters; a name that was cut short fills the buffer.
  while (name.size() <= 32768) {
    const DWORD length = ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) return std::nullopt;
    if (length < name.size()) {
      name.resize(length);
      const std::filesystem::path program(std::move(name));
      if (!program.has_parent_path()) return std::nullopt;
      return program.parent_path();
    }
    name.resize(name.size() * 2);
  }
  return std::nullopt;
}

}  // namespace tarn::framework::platform
