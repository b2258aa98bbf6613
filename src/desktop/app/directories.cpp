#include "desktop/app/directories.hpp"

#include <cstdlib>
#include <system_error>

namespace tarn::desktop {

Environment process_environment() {
  return [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

std::filesystem::path data_directory(const Environment& environment) {
  if (auto configured = environment("TARN_DATA_DIR")) return std::filesystem::path(*configured);
  if (auto local = environment("LOCALAPPDATA")) return std::filesystem::path(*local) / "Tarn";
  return std::filesystem::path("tarn-data");
}

std::vector<std::filesystem::path> web_directory_candidates(const Environment& environment,
                                                             const std::optional<std::filesystem::path>& resource_dir,
                                                             const std::filesystem::path& build_dir) {
  std::vector<std::filesystem::path> candidates;
  if (auto configured = environment("TARN_WEB_DIR")) candidates.emplace_back(*configured);
  if (resource_dir) candidates.push_back(*resource_dir / "web");
  candidates.push_back(build_dir);
  return candidates;
}

std::optional<std::filesystem::path> first_with_index(const std::vector<std::filesystem::path>& candidates) {
  for (const auto& candidate : candidates) {
    std::error_code error;
    if (std::filesystem::exists(candidate / "index.html", error)) return candidate;
  }
  return std::nullopt;
}

std::filesystem::path built_web_directory() { return TARN_BUILD_WEB_DIR; }

}  // namespace tarn::desktop
