/*
 * Looks a file up among the kept buffers, then among weak references to evicted ones that an
 * answer may still hold. A list of keys in order of use decides what goes first when room is
 * short. find, keep and kept_bytes take the one mutex, which the _locked helpers need held.
 */
#include "server/http/web_file_cache.hpp"

namespace tarn::server {

// Capping the file limit at the total lets eviction make room for any file accepted: a total of
// 100 with a file limit of 400 gives 100.
WebFileCache::WebFileCache(std::size_t total_bytes, std::size_t max_file_bytes)
    : total_bytes_(total_bytes), max_file_bytes_(std::min(max_file_bytes, total_bytes)) {}

std::shared_ptr<const std::string> WebFileCache::find(const std::filesystem::path& path, const FileStat& stat) {
  std::lock_guard lock(mutex_);
  return find_locked(path.native(), stat);
}

std::shared_ptr<const std::string> WebFileCache::keep(const std::filesystem::path& path, const FileStat& stat,
                                                      std::string bytes) {
  const Key& key = path.native();
  std::lock_guard lock(mutex_);
  if (auto found = find_locked(key, stat)) return found;
  auto shared = std::make_shared<const std::string>(std::move(bytes));
  // Bytes whose size differs from the stat are no sure copy of that version, so they are returned
  // but not kept.
  if (shared->size() == stat.size && shared->size() <= max_file_bytes_) insert_locked(key, stat, shared);
  return shared;
}

std::size_t WebFileCache::kept_bytes() const {
  std::lock_guard lock(mutex_);
  return kept_bytes_;
}

std::shared_ptr<const std::string> WebFileCache::find_locked(const Key& key, const FileStat& stat) {
  if (const auto entry = entries_.find(key); entry != entries_.end()) {
    if (entry->second.stat == stat) {
      uses_.splice(uses_.begin(), uses_, entry->second.use);
      return entry->second.bytes;
    }
    drop_locked(entry);  // the file changed
    return nullptr;
  }
  const auto released = released_.find(key);
  if (released == released_.end()) return nullptr;
  auto bytes = released->second.bytes.lock();
  const FileStat released_stat = released->second.stat;
  // Forgotten whatever the outcome: a match moves back to entries_.
  released_.erase(released);
  if (!bytes || released_stat != stat) return nullptr;
  insert_locked(key, stat, bytes);  // back in use: kept again
  return bytes;
}

void WebFileCache::insert_locked(const Key& key, const FileStat& stat,
                                 std::shared_ptr<const std::string> bytes) {
  // Read before the move below empties `bytes`.
  const std::size_t size = bytes->size();
  while (kept_bytes_ + size > total_bytes_ && !uses_.empty()) drop_locked(entries_.find(uses_.back()));
  uses_.push_front(key);
  entries_.insert_or_assign(key, Entry{stat, std::move(bytes), uses_.begin()});
  kept_bytes_ += size;
}

void WebFileCache::drop_locked(std::unordered_map<Key, Entry>::iterator entry) {
  Entry& dropped = entry->second;
  kept_bytes_ -= dropped.bytes->size();
  uses_.erase(dropped.use);
  // Remembered only while an answer still holds it; a later version replaces it.
  if (dropped.bytes.use_count() > 1) released_.insert_or_assign(entry->first, Released{dropped.stat, dropped.bytes});
  // Last, since `dropped` and the key refer into this entry.
  entries_.erase(entry);
}

}  // namespace tarn::server
