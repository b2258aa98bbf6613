// The folder of the program file, from /proc.
#include "desktop/framework/platform.hpp"

#include <system_error>

namespace tarn::framework::platform {

std::optional<std::filesystem::path> resource_dir() {
  std::error_code error;
  auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !program.has_parent_path()) return std::nullopt;
  return program.parent_path();
}

}  // namespace tarn::framework::platform
