// The process table on Linux, read from /proc. A process's name is the file
// name of its executable (the "comm" field would cut it at 15 bytes).
#if defined(__linux__)

#include <sys/stat.h>

#include <charconv>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>

#include "common/text.hpp"
#include "lcu/process_table.hpp"

namespace tarn::lcu {
namespace {

namespace fs = std::filesystem;

const fs::path kProcRoot = "/proc";

std::optional<std::uint32_t> pid_of_entry(const fs::path& name) {
  const std::string& text = name.native();
  std::uint32_t pid = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return pid;
}

bool same_file(const char* a, const char* b) {
  struct stat first {};
  struct stat second {};
  return ::stat(a, &first) == 0 && ::stat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

// Where the "exe" link of a process points. When the executable was removed
// or replaced since the process started (the client updating itself), the
// kernel appends " (deleted)" to the path; the process still runs that program
// from that directory, so the marker is dropped, unless a file whose name
// really ends that way is the running executable.
std::optional<fs::path> executable_of(const fs::path& process_dir) {
  static constexpr std::string_view kDeletedMarker = " (deleted)";
  const fs::path link = process_dir / "exe";
  std::error_code error;
  fs::path target = fs::read_symlink(link, error);
  if (error || target.empty()) return std::nullopt;

  const std::string& text = target.native();
  if (!text.ends_with(kDeletedMarker) || same_file(link.c_str(), text.c_str())) return target;
  return fs::path(text.substr(0, text.size() - kDeletedMarker.size()));
}

// The arguments of a process: /proc/<pid>/cmdline holds each one followed by
// a NUL byte. A process that rewrote its command line may leave off the last
// NUL; what follows the last NUL still counts as an argument then.
std::vector<std::string> arguments_of(const fs::path& process_dir) {
  std::ifstream file(process_dir / "cmdline", std::ios::binary);
  if (!file) return {};
  const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (file.bad()) return {};

  std::vector<std::string> arguments;
  std::string_view rest = bytes;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\0');
    arguments.push_back(from_utf8_lossy(rest.substr(0, end)));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return arguments;
}

bool process_exists(const fs::path& process_dir) {
  std::error_code error;
  return fs::is_directory(process_dir, error);
}

}  // namespace

std::vector<ProcessEntry> list_processes() {
  std::vector<ProcessEntry> processes;
  std::error_code error;
  for (fs::directory_iterator it(kProcRoot, error), end; !error && it != end; it.increment(error)) {
    const std::optional<std::uint32_t> pid = pid_of_entry(it->path().filename());
    if (!pid) continue;
    // Kernel threads have no executable, and other users' processes do not
    // show theirs; neither can be the League client we may talk to.
    const std::optional<fs::path> executable = executable_of(it->path());
    if (!executable) continue;
    processes.push_back({*pid, from_utf8_lossy(executable->filename().native())});
  }
  return processes;
}

std::optional<ProcessDetails> query_process(std::uint32_t pid) {
  const fs::path process_dir = kProcRoot / std::to_string(pid);
  ProcessDetails details{arguments_of(process_dir), executable_of(process_dir)};
  // Checked after reading: a process that ended meanwhile left nothing
  // trustworthy behind.
  if (!process_exists(process_dir)) return std::nullopt;
  return details;
}

}  // namespace tarn::lcu

#endif  // defined(__linux__)
