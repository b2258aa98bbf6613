// What the server checks of a web file on every request, without reading it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace tarn::server {

struct FileStat {
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;  // the last modification, in nanoseconds of the system's clock

  bool operator==(const FileStat&) const = default;
};

// Size and modification time of a regular file; none for anything else
// (missing, a directory, no permission). One system call.
std::optional<FileStat> stat_regular_file(const std::filesystem::path& path);

}  // namespace tarn::server
