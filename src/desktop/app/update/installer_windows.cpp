// Installing on Windows: an .exe or .msi package by its content, written
// into a fresh directory under the user's temporary folder (private to the
// user) and started with CreateProcessW, never through a shell; msiexec is
// taken from the system directory.
#include "desktop/app/update/installer.hpp"

#include <random>
#include <system_error>

#include <windows.h>

#include "common/windows_handle.hpp"

namespace tarn::desktop::update {
namespace {

// Names a package by its leading bytes, writes it into a new directory and starts it, either
// directly or through msiexec. The file's extension links the steps: it is chosen from the content
// first and later decides which command line is built. Failed system calls are reported through
// the thread's last error code, which has to be read before another call replaces it; that is why
// the writing step stores its error before it closes the file and cleans up.
PlatformError last_error(std::string_view step) {
  const auto code = static_cast<int>(GetLastError());
  return PlatformError::because(std::string(step) + ": " + std::system_category().message(code));
}

// One argument quoted the way CommandLineToArgvW reads it back.
std::wstring quote_argument(const std::wstring& argument) {
  std::wstring out = L"\"";
  // Counts the backslashes seen since the last other character. They are held back because their
  // meaning depends on whether a quote follows.
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Before a quote, each held backslash is doubled and one more escapes the quote itself: one
    // backslash and a quote become three backslashes and a quote. Before other characters
    // backslashes are literal and stay as they are.
    if (c == L'"') out.append(backslashes * 2 + 1, L'\\');
    else out.append(backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  // The closing quote comes next, so trailing backslashes are doubled too; otherwise a folder path
  // ending in one would escape that quote and swallow the following argument.
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return out;
}

bool is_msi(std::string_view package) { return package.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"); }

}  // namespace

std::string_view update_target() { return "windows"; }
std::string_view update_arch() { return "x86_64"; }

// start_installer tells the two kinds apart by the extension given here, so the names and that
// test must change together.
Result<std::string, PlatformError> installer_file_name(std::string_view package) {
  if (package.starts_with("MZ")) return std::string("tarn-installer.exe");
  if (is_msi(package)) return std::string("tarn-installer.msi");
  return PlatformError::because("the package is neither an .exe nor an .msi installer");
}

Result<std::filesystem::path, PlatformError> write_package(const std::filesystem::path& root, std::string_view package,
                                                         const std::string& file_name) {
  std::random_device random;
  std::filesystem::path directory;
  // A name that is already taken is retried with new random numbers, at most nine attempts in all
  // (0 to 8). Other errors, such as a missing root, end the loop at once.
  for (int attempt = 0;; ++attempt) {
    directory = root / ("tarn-update-" + std::to_string(random()) + std::to_string(random()));
    if (CreateDirectoryW(directory.c_str(), nullptr)) break;
    if (GetLastError() != ERROR_ALREADY_EXISTS || attempt == 8) return last_error("making the download directory");
  }
  const std::filesystem::path file = directory / file_name;
  // CREATE_NEW fails if the file exists, and share mode 0 keeps others from opening it while it is
  // being written.
  WindowsHandle handle(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  bool ok = handle.valid();
  PlatformError error = ok ? PlatformError{} : last_error("writing the package");
  while (ok && !package.empty()) {
    DWORD written = 0;
    // WriteFile counts in 32 bits, so the package goes out in pieces of at most 1 MiB: 2.5 MiB
    // takes pieces of 1, 1 and 0.5 MiB when each is written whole.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(package.size(), 1 << 20));
    // A successful call that wrote nothing counts as a failure, since the loop would otherwise not
    // advance.
    ok = WriteFile(handle.get(), package.data(), chunk, &written, nullptr) && written > 0;
    if (!ok) error = last_error("writing the package");
    package.remove_prefix(written);
  }
  if (ok && !FlushFileBuffers(handle.get())) {
    ok = false;
    error = last_error("writing the package");
  }
  // Closed before a failed download's directory is removed: an open file
  // cannot be.
  if (handle.valid()) {
    const std::error_code closed = handle.close();
    // An error from closing is reported if nothing failed earlier; otherwise the first error
    // stands.
    if (closed && ok) {
      ok = false;
      error = PlatformError::because("writing the package: " + closed.message());
    }
  }
  if (!ok) {
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
    return error;
  }
  return file;
}

Result<void, PlatformError> start_installer(const std::filesystem::path& file, std::string_view install_mode) {
  // The installer restarts Tarn when it is done.
  std::wstring application;
  std::wstring command_line;
  if (file.extension() == L".msi") {
    wchar_t system_directory[MAX_PATH];
    // On success the length excludes the terminating null. A buffer that is too small yields the
    // size needed instead, hence the upper check.
    const UINT length = GetSystemDirectoryW(system_directory, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return last_error("starting the installer");
    application = std::wstring(system_directory, length) + L"\\msiexec.exe";
    // A mode other than "quiet" or "basicUi" is treated as passive, here and for the .exe below.
    const wchar_t* mode = install_mode == "quiet" ? L"/quiet" : install_mode == "basicUi" ? L"/qb" : L"/passive";
    command_line = quote_argument(application) + L" /i " + quote_argument(file.wstring()) + L" " + mode +
                   L" /promptrestart AUTOLAUNCHAPP=True";
  } else {
    application = file.wstring();
    const wchar_t* mode = install_mode == "quiet" ? L" /S" : install_mode == "basicUi" ? L"" : L" /P";
    // The program's path is repeated as the first argument, because by convention a program finds
    // its own name there.
    command_line = quote_argument(application) + mode + L" /R";
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, so it gets the string's own mutable buffer.
  // FALSE keeps inheritable handles from reaching the installer.
  if (!CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return last_error("starting the installer");
  }
  // The caller owns both returned handles; closing them does not end the installer.
  const WindowsHandle thread(process.hThread);
  const WindowsHandle started(process.hProcess);
  return {};
}

}  // namespace tarn::desktop::update
