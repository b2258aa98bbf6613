// What the server checks of a web file on every request, without reading it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace tarn::server {

struct FileStat {
  std::uint64_t size = 0;
  // The last modification in nanoseconds since 1970; only ever compared, so
  // it wraps around for times after 2262 rather than overflow.
  std::int64_t modified_ns = 0;

  bool operator==(const FileStat&) const = default;
};

// Size and modification time of a regular file; none for anything else
// (missing, a directory, no permission). Links are followed; a file that is
// not a link costs one system call.
std::optional<FileStat> stat_regular_file(const std::filesystem::path& path);

}  // namespace tarn::server
