// Installing on Linux: a package is an executable (ELF or a "#!" script),
// written with mode 0700 into a fresh 0700 directory and started with
// posix_spawn, its arguments fixed here.
#include "desktop/app/update/installer.hpp"

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

// Turns a package's bytes into a running installer in three steps: the leading bytes pick a fixed
// file name, the bytes are written under that name into a new directory, and the path this returns
// is started with the current environment. No state is kept between the steps, so the caller
// carries the name and the path along. A failed system call comes back as a PlatformError made of
// the step's name and the system's reason.
extern char** environ;

namespace tarn::desktop::update {
namespace {

// Reads errno, so call it straight after the failing call, before another one can overwrite the
// reason.
PlatformError system_error(std::string_view step) {
  return PlatformError::because(fmt::format("{}: {}", step, std::strerror(errno)));
}

// Closes the descriptor when dropped.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Leaves -1 behind, so the destructor does not close the same number a second time.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// write may take fewer bytes than it was offered, so what was taken is dropped from the front and
// the rest is tried again; a call interrupted by a signal is simply repeated.
Result<void, PlatformError> write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return system_error("writing the package");
    }
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  // Disk errors can surface as late as the flush, so it counts as part of writing.
  if (::fsync(fd) != 0) return system_error("writing the package");
  return {};
}

}  // namespace

std::string_view update_target() { return "linux"; }
std::string_view update_arch() { return "x86_64"; }

Result<std::string, PlatformError> installer_file_name(std::string_view package) {
  if (package.starts_with("\x7f" "ELF") || package.starts_with("#!")) return std::string("tarn-installer.run");
  return PlatformError::because("the package is not an installer this system can start");
}

Result<std::filesystem::path, PlatformError> write_package(const std::filesystem::path& root, std::string_view package,
                                                         const std::string& file_name) {
  // mkdtemp replaces the six X's in place, so this string holds the real path afterwards. It does
  // not create parents: root must exist.
  std::string directory_template = (root / "tarn-update-XXXXXX").string();
  // mkdtemp makes the directory with mode 0700 under a name nobody could have taken.
  if (::mkdtemp(directory_template.data()) == nullptr) return system_error("making the download directory");
  const std::filesystem::path directory(directory_template);
  const std::filesystem::path file = directory / file_name;
  FileDescriptor fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700));
  auto written = fd.get() < 0 ? Result<void, PlatformError>(system_error("writing the package"))
                              : write_all(fd.get(), package);
  // Closed before anything may execute it.
  if (fd.get() >= 0 && ::close(fd.release()) != 0 && written) written = system_error("writing the package");
  // A failure removes the whole directory, so no partial package stays behind; an error while
  // removing is dropped in favour of the first one.
  if (!written) {
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
    return written.error();
  }
  return file;
}

Result<void, PlatformError> start_installer(const std::filesystem::path& file, std::string_view install_mode) {
  std::string program = file.string();
  std::string mode_flag = "--install-mode";
  std::string mode(install_mode);
  // The argument list takes mutable pointers and ends with a null one. The pointers lead into the
  // local strings above, which therefore have to live until the spawn call returns.
  std::vector<char*> arguments{program.data(), mode_flag.data(), mode.data(), nullptr};
  pid_t child = 0;
  // posix_spawn returns its error number instead of setting errno, which is why system_error is
  // not used here.
  const int failed = ::posix_spawn(&child, program.c_str(), nullptr, nullptr, arguments.data(), environ);
  if (failed != 0) return PlatformError::because(fmt::format("starting the installer: {}", std::strerror(failed)));
  return {};
}

}  // namespace tarn::desktop::update
