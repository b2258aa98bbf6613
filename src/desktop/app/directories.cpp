/*
 * Works out folders from environment lookups passed in as a function, so the rules can run against
 * values other than the process's own. The web folder is found in two steps:
 * web_directory_candidates lists the places by priority without touching the disk, then
 * first_with_index picks the first that holds the entry page.
 */
#include "desktop/app/directories.hpp"

#include <system_error>

#include "common/environment.hpp"

namespace tarn::desktop {

Environment process_environment() { return [](const char* name) { return environment_variable(name); }; }

std::filesystem::path data_directory(const Environment& environment) {
  if (auto configured = environment("TARN_DATA_DIR")) return path_from_environment(*configured);
  if (auto local = environment("LOCALAPPDATA")) return path_from_environment(*local) / "Tarn";
  return std::filesystem::path("tarn-data");
}

std::vector<std::filesystem::path> web_directory_candidates(const Environment& environment,
                                                             const std::optional<std::filesystem::path>& resource_dir,
                                                             const std::filesystem::path& build_dir) {
  std::vector<std::filesystem::path> candidates;
  if (auto configured = environment("TARN_WEB_DIR")) candidates.push_back(path_from_environment(*configured));
  if (resource_dir) candidates.push_back(*resource_dir / "web");
  candidates.push_back(build_dir);
  return candidates;
}

std::optional<std::filesystem::path> first_with_index(const std::vector<std::filesystem::path>& candidates) {
  for (const auto& candidate : candidates) {
    std::error_code error;
    // With the error_code overload a folder that can't be examined doesn't throw; it counts as
    // lacking the page and the search goes on.
    if (std::filesystem::exists(candidate / "index.html", error)) return candidate;
  }
  return std::nullopt;
}

}  // namespace tarn::desktop
