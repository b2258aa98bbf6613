// Per-path locks of the cache's writes.
#include "assets/file_locks.hpp"

namespace tarn::assets {

FileLocks::Guard FileLocks::lock(const std::filesystem::path& path) {
  Entries::iterator entry;
  {
    std::lock_guard registry(registry_);
    entry = entries_.try_emplace(path).first;
    ++entry->second.users;
  }
  // Waits outside the registry so that writes of other files go on.
  entry->second.mutex.lock();
  return Guard(*this, entry);
}

FileLocks::Guard::~Guard() {
  if (!locks_) return;
  entry_->second.mutex.unlock();
  std::lock_guard registry(locks_->registry_);
  if (--entry_->second.users == 0) locks_->entries_.erase(entry_);
}

}  // namespace tarn::assets
