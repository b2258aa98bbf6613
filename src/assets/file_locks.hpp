// One lock per file path, so that two writes of the same cache file (two
// devices asking for the same missing image) run one after the other instead
// of sharing one temporary file. Entries live only while someone holds or
// waits for them.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <mutex>
#include <utility>

namespace tarn::assets {

class FileLocks {
 private:
  struct Entry {
    std::mutex mutex;
    std::size_t users = 0;
  };
  using Entries = std::map<std::filesystem::path, Entry>;

 public:
  // Holds the lock of one path until dropped.
  class Guard {
   public:
    Guard(FileLocks& locks, Entries::iterator entry) : locks_(&locks), entry_(entry) {}
    Guard(Guard&& other) noexcept : locks_(std::exchange(other.locks_, nullptr)), entry_(other.entry_) {}
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard& operator=(Guard&&) = delete;
    ~Guard();

   private:
    FileLocks* locks_;
    Entries::iterator entry_;
  };

  // Blocks until no other guard holds `path`.
  Guard lock(const std::filesystem::path& path);

 private:
  std::mutex registry_;
  Entries entries_;
};

}  // namespace tarn::assets
