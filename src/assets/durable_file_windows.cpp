// Durable writes and replaces with Win32 calls: the file's buffers are flushed
// before it is closed, and the replace is one move that writes through.
#include <windows.h>

#include "assets/durable_file.hpp"
#include "common/windows_handle.hpp"

namespace tarn::assets {
namespace {

std::error_code last_error() { return {static_cast<int>(::GetLastError()), std::system_category()}; }

}  // namespace

std::error_code write_file_durably(const std::filesystem::path& path, std::string_view bytes) {
  WindowsHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return last_error();
  while (!bytes.empty()) {
    // One call writes at most a DWORD's worth; a gigabyte at a time keeps it simple.
    const DWORD chunk = bytes.size() < (DWORD{1} << 30) ? static_cast<DWORD>(bytes.size()) : DWORD{1} << 30;
    DWORD written = 0;
    if (!::WriteFile(file.get(), bytes.data(), chunk, &written, nullptr)) return last_error();
    bytes.remove_prefix(written);
  }
  if (!::FlushFileBuffers(file.get())) return last_error();
  return file.close();
}

std::error_code replace_file_durably(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return last_error();
  }
  return {};
}

}  // namespace tarn::assets
