// The process table on Windows: the Toolhelp snapshot lists the processes by
// image name; one process's command line comes from the process-information
// query and is split the way the shell splits command lines. Where the query
// does not know command lines (Windows before 8.1, Wine), the line is read
// from the process's own parameter block.
#include <windows.h>
#include <winternl.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/text.hpp"
#include "common/windows_handle.hpp"
#include "lcu/process_table.hpp"

namespace tarn::lcu {
namespace {

// The query class that returns a process's command line (Windows 8.1 and later).
constexpr auto kProcessCommandLineInformation = static_cast<PROCESSINFOCLASS>(60);
constexpr NTSTATUS kStatusInvalidInfoClass = static_cast<NTSTATUS>(0xC0000003L);
constexpr NTSTATUS kStatusNotImplemented = static_cast<NTSTATUS>(0xC0000002L);
constexpr NTSTATUS kStatusInfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004L);
constexpr NTSTATUS kStatusBufferTooSmall = static_cast<NTSTATUS>(0xC0000023L);
constexpr NTSTATUS kStatusBufferOverflow = static_cast<NTSTATUS>(0x80000005L);

std::string to_text(std::wstring_view wide) { return from_utf16_lossy(std::u16string(wide.begin(), wide.end())); }

// Reads `size` bytes at `address` in another process.
bool read_memory(HANDLE process, const void* address, void* out, std::size_t size) {
  SIZE_T read = 0;
  return ::ReadProcessMemory(process, address, out, size, &read) && read == size;
}

// The command line from the process's parameter block, found through its
// environment block (PEB); needs the right to read the process's memory.
std::wstring command_line_from_parameters(HANDLE process) {
  PROCESS_BASIC_INFORMATION basic{};
  if (::NtQueryInformationProcess(process, ProcessBasicInformation, &basic, sizeof basic, nullptr) < 0) return {};
  PEB environment{};
  RTL_USER_PROCESS_PARAMETERS parameters{};
  if (basic.PebBaseAddress == nullptr || !read_memory(process, basic.PebBaseAddress, &environment, sizeof environment) ||
      environment.ProcessParameters == nullptr ||
      !read_memory(process, environment.ProcessParameters, &parameters, sizeof parameters)) {
    return {};
  }
  std::wstring line(parameters.CommandLine.Length / sizeof(wchar_t), L'\0');
  if (line.empty() || !read_memory(process, parameters.CommandLine.Buffer, line.data(), line.size() * sizeof(wchar_t))) {
    return {};
  }
  return line;
}

// The whole command line as the process was started with it; empty when it
// cannot be read.
std::wstring command_line_of(HANDLE process) {
  std::vector<std::byte> buffer(sizeof(UNICODE_STRING) + 512);
  for (int attempt = 0; attempt < 4; ++attempt) {
    ULONG needed = 0;
    const NTSTATUS status = ::NtQueryInformationProcess(process, kProcessCommandLineInformation, buffer.data(),
                                                        static_cast<ULONG>(buffer.size()), &needed);
    if (status >= 0) {
      const auto* text = reinterpret_cast<const UNICODE_STRING*>(buffer.data());
      return std::wstring(text->Buffer, text->Length / sizeof(wchar_t));
    }
    if (status == kStatusInvalidInfoClass || status == kStatusNotImplemented) {
      return command_line_from_parameters(process);
    }
    const bool too_small =
        status == kStatusInfoLengthMismatch || status == kStatusBufferTooSmall || status == kStatusBufferOverflow;
    // The command line may grow between two calls; a few tries are plenty.
    if (!too_small || needed <= buffer.size()) return {};
    buffer.resize(needed);
  }
  return {};
}

// The arguments of a command line as the platform splits them, which reads up
// to the first NUL. A line that is empty up to there has none (the splitter
// would give this program's own path instead): a process read before it has
// set up its parameters (seen under Wine) can show such a line.
std::vector<std::string> split_arguments(const std::wstring& command_line) {
  if (command_line.c_str()[0] == L'\0') return {};
  int count = 0;
  LPWSTR* const arguments = ::CommandLineToArgvW(command_line.c_str(), &count);
  if (arguments == nullptr) return {};
  std::vector<std::string> texts;
  texts.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) texts.push_back(to_text(arguments[i]));
  ::LocalFree(arguments);
  return texts;
}

std::optional<std::filesystem::path> executable_of(HANDLE process) {
  std::wstring path(MAX_PATH, L'\0');
  // Long paths can reach 32767 characters.
  while (path.size() <= 32768) {
    DWORD size = static_cast<DWORD>(path.size());
    if (::QueryFullProcessImageNameW(process, 0, path.data(), &size)) {
      path.resize(size);
      return std::filesystem::path(std::move(path));
    }
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) return std::nullopt;
    path.resize(path.size() * 2);
  }
  return std::nullopt;
}

bool still_running(HANDLE process) {
  DWORD exit_code = 0;
  return ::GetExitCodeProcess(process, &exit_code) && exit_code == STILL_ACTIVE;
}

// Opens a process with the rights to read its command line by either route,
// or, when those are refused, with the right to query it alone.
HANDLE open_process(std::uint32_t pid) {
  constexpr DWORD kFull = PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_QUERY_INFORMATION | PROCESS_VM_READ;
  const HANDLE process = ::OpenProcess(kFull, FALSE, pid);
  if (process != nullptr || ::GetLastError() != ERROR_ACCESS_DENIED) return process;
  return ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
}

}  // namespace

std::vector<ProcessEntry> list_processes() {
  std::vector<ProcessEntry> processes;
  const WindowsHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.valid()) return processes;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry)) {
    processes.push_back({entry.th32ProcessID, to_text(entry.szExeFile)});
  }
  return processes;
}

std::optional<ProcessDetails> query_process(std::uint32_t pid) {
  const WindowsHandle process(open_process(pid));
  if (!process.valid()) {
    // A process that refuses to be opened still runs; it tells nothing.
    if (::GetLastError() == ERROR_ACCESS_DENIED) return ProcessDetails{};
    return std::nullopt;
  }
  ProcessDetails details{split_arguments(command_line_of(process.get())), executable_of(process.get())};
  // Checked after reading: a process that ended meanwhile (its object lives
  // on while anyone holds a handle) left nothing trustworthy behind.
  if (!still_running(process.get())) return std::nullopt;
  return details;
}

}  // namespace tarn::lcu
