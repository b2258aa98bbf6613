// File facts on Windows: one attribute query by path. A link (a reparse
// point) is opened instead, which follows it to the file it names, as stat
// does on Linux.
#include <windows.h>

#include "common/windows_handle.hpp"
#include "server/http/file_stat.hpp"

namespace tarn::server {
namespace {

// FILETIME counts 100 ns steps since 1601.
constexpr std::uint64_t kTicksFrom1601To1970 = 116'444'736'000'000'000u;

std::uint64_t join(DWORD high, DWORD low) { return (std::uint64_t{high} << 32) | low; }

std::optional<FileStat> regular_file(DWORD attributes, std::uint64_t size, FILETIME modified) {
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) return std::nullopt;
  // Unsigned, so that times before 1970 or after 2262 wrap around instead of overflowing.
  const std::uint64_t since_1970 = (join(modified.dwHighDateTime, modified.dwLowDateTime) - kTicksFrom1601To1970) * 100u;
  return FileStat{size, static_cast<std::int64_t>(since_1970)};
}

}  // namespace

std::optional<FileStat> stat_regular_file(const std::filesystem::path& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return regular_file(data.dwFileAttributes, join(data.nFileSizeHigh, data.nFileSizeLow), data.ftLastWriteTime);
  }
  const WindowsHandle file(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!file.valid() || !::GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
  return regular_file(info.dwFileAttributes, join(info.nFileSizeHigh, info.nFileSizeLow), info.ftLastWriteTime);
}

}  // namespace tarn::server
