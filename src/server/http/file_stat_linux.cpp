#include "server/http/file_stat.hpp"

#include <sys/stat.h>

namespace tarn::server {

std::optional<FileStat> stat_regular_file(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  // Unsigned, so that a time past 2262 wraps around instead of overflowing.
  const std::uint64_t modified =
      static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(info.st_mtim.tv_nsec);
  return FileStat{static_cast<std::uint64_t>(info.st_size), static_cast<std::int64_t>(modified)};
}

}  // namespace tarn::server
