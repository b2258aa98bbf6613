// A Windows handle that is closed when it goes out of scope. For Windows
// files only: it includes <windows.h>.
#pragma once

#include <windows.h>

#include <system_error>
#include <utility>

namespace tarn {

class WindowsHandle {
 public:
  // Takes `handle` as the call that made it returned it: a null handle and
  // INVALID_HANDLE_VALUE both stand for none.
  explicit WindowsHandle(HANDLE handle) : handle_(handle) {}
  ~WindowsHandle() {
    if (valid()) ::CloseHandle(handle_);
  }
  WindowsHandle(const WindowsHandle&) = delete;
  WindowsHandle& operator=(const WindowsHandle&) = delete;

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

  // Closes it now, for a caller that must know whether closing worked (a
  // file's last writes can fail there).
  std::error_code close() {
    const HANDLE handle = std::exchange(handle_, INVALID_HANDLE_VALUE);
    if (::CloseHandle(handle)) return {};
    return {static_cast<int>(::GetLastError()), std::system_category()};
  }

 private:
  HANDLE handle_;
};

}  // namespace tarn
