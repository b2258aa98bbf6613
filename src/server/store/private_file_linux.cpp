// Private files on Linux: mode 0600 files and 0700 directories, fsync of the
// file before the rename and of the directory after it.
#if defined(__linux__)

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "server/store/private_file.hpp"

namespace tarn::server {
namespace {

namespace fs = std::filesystem;

std::error_code last_error() { return {errno, std::system_category()}; }

// Closes a descriptor when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  std::error_code close() {
    const int fd = std::exchange(fd_, -1);
    return ::close(fd) == 0 ? std::error_code{} : last_error();
  }

 private:
  int fd_;
};

std::error_code write_all(int fd, std::string_view contents) {
  while (!contents.empty()) {
    const ssize_t written = ::write(fd, contents.data(), contents.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    contents.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace

std::error_code create_private_directories(const fs::path& directory) {
  if (directory.empty()) return {};
  std::error_code error;
  if (fs::is_directory(directory, error)) return {};
  if (const fs::path parent = directory.parent_path(); parent != directory) {
    if (auto failed = create_private_directories(parent)) return failed;
  }
  if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) return last_error();
  return {};
}

std::error_code write_private_file(const fs::path& path, std::string_view contents) {
  Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (file.get() < 0) return last_error();
  std::error_code error;
  // A file left behind by an earlier run may have had wider access.
  if (::fchmod(file.get(), 0600) != 0) error = last_error();
  if (!error) error = write_all(file.get(), contents);
  if (!error && ::fsync(file.get()) != 0) error = last_error();
  if (const auto closed = file.close(); !error) error = closed;
  if (error) ::unlink(path.c_str());
  return error;
}

std::error_code replace_file(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return last_error();
  const fs::path parent = to.has_parent_path() ? to.parent_path() : fs::path(".");
  Descriptor directory(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The rename has happened; a directory that cannot be synced only weakens
  // durability across a power loss, so it is not an error.
  if (directory.get() >= 0) ::fsync(directory.get());
  return {};
}

}  // namespace tarn::server

#endif
