// Where Tarn keeps its data and where the device web application's files are.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarn::desktop {

// An environment variable's value, or none when it is not set; UTF-8 on
// Windows (see common/environment.hpp).
using Environment = std::function<std::optional<std::string>(const char* name)>;

// The process's own environment.
Environment process_environment();

// TARN_DATA_DIR as it is (an empty value is a value: the current folder);
// else LOCALAPPDATA joined with "Tarn"; else "tarn-data". Nothing is created.
std::filesystem::path data_directory(const Environment& environment);

// The candidates in order: TARN_WEB_DIR when set, the resource folder's
// "web" when the folder is known, then the build's own output folder.
std::vector<std::filesystem::path> web_directory_candidates(const Environment& environment,
                                                             const std::optional<std::filesystem::path>& resource_dir,
                                                             const std::filesystem::path& build_dir);

// The first candidate with an entry "index.html" (links followed), if any.
std::optional<std::filesystem::path> first_with_index(const std::vector<std::filesystem::path>& candidates);

}  // namespace tarn::desktop
