// The web application's files kept in memory: immutable buffers shared by
// every answer that sends them, each known by its path, size and modification
// time, so that a changed file is read again. The total is bounded; a buffer
// let go of while answers still send it is found again by the next request
// for the same version, so no file version is ever held twice.
#pragma once

#include <cstddef>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "server/http/file_stat.hpp"

namespace tarn::server {

class WebFileCache {
 public:
  // Files up to `max_file_bytes` are kept, `total_bytes` of them at most.
  WebFileCache(std::size_t total_bytes, std::size_t max_file_bytes);

  std::size_t max_file_bytes() const { return max_file_bytes_; }

  // The buffer of this version of the file, if one is in memory. Any thread.
  std::shared_ptr<const std::string> find(const std::filesystem::path& path, const FileStat& stat);

  // Keeps the bytes read for this version of the file when they fit, and
  // gives the buffer to send: the one already in memory when another request
  // read the same version first.
  std::shared_ptr<const std::string> keep(const std::filesystem::path& path, const FileStat& stat,
                                          std::string bytes);

  std::size_t kept_bytes() const;

 private:
  // A file's path in the system's own form (wide on Windows), compared as it is.
  using Key = std::filesystem::path::string_type;

  struct Entry {
    FileStat stat;
    std::shared_ptr<const std::string> bytes;
    std::list<Key>::iterator use;  // its place in the order of use
  };
  struct Released {
    FileStat stat;
    std::weak_ptr<const std::string> bytes;
  };

  std::shared_ptr<const std::string> find_locked(const Key& key, const FileStat& stat);
  void insert_locked(const Key& key, const FileStat& stat, std::shared_ptr<const std::string> bytes);
  void drop_locked(std::unordered_map<Key, Entry>::iterator entry);

  const std::size_t total_bytes_;
  const std::size_t max_file_bytes_;
  mutable std::mutex mutex_;
  std::unordered_map<Key, Entry> entries_;
  std::list<Key> uses_;  // most recently used first
  std::size_t kept_bytes_ = 0;
  // Buffers evicted while answers may still send them; one per path.
  std::unordered_map<Key, Released> released_;
};

}  // namespace tarn::server
