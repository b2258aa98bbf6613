/*
 * Pairs each live session with a one-shot close signal: registering hands out the receiving half,
 * while closing a device fires and erases its entries at once, so a later unregister of the same
 * id finds nothing and simply returns.
 */
#include "server/session_registry.hpp"

#include <vector>

namespace tarn::server {

std::pair<std::uint64_t, OneshotReceiver<CloseSignal>> SessionRegistry::register_session(std::string device_id) {
  const std::uint64_t id = next_id_.fetch_add(1);
  auto [sender, receiver] = make_oneshot<CloseSignal>();
  std::lock_guard lock(mutex_);
  sessions_.emplace(id, LiveSession{std::move(device_id), std::move(sender)});
  return {id, std::move(receiver)};
}

void SessionRegistry::unregister_session(std::uint64_t id) {
  // Declared outside the locked block so that the entry and its sender are destroyed only after
  // the mutex is released.
  std::optional<LiveSession> removed;
  {
    std::lock_guard lock(mutex_);
    auto found = sessions_.find(id);
    if (found == sessions_.end()) return;
    removed.emplace(std::move(found->second));
    sessions_.erase(found);
  }
}

std::size_t SessionRegistry::close_device_sessions(std::string_view device_id) {
  std::lock_guard lock(mutex_);
  std::size_t closed = 0;
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    if (it->second.device_id == device_id) {
      it->second.close.send(CloseSignal{});
      it = sessions_.erase(it);
      ++closed;
    } else {
      ++it;
    }
  }
  return closed;
}

std::size_t SessionRegistry::live_session_count() const {
  std::lock_guard lock(mutex_);
  return sessions_.size();
}

}  // namespace tarn::server
