/*
 * Keeps the live sessions in a map under one mutex, from registration until the session's own end
 * or a revocation removes the entry. Whichever of the two comes second finds nothing left to
 * erase, so they may happen in either order.
 */
#include "server/session/session_registry.hpp"

namespace tarn::server {

std::pair<std::uint64_t, OneshotReceiver<CloseSignal>> SessionRegistry::register_session(std::string device_id) {
  const std::uint64_t id = next_id_.fetch_add(1);
  auto [sender, receiver] = make_oneshot<CloseSignal>();
  std::lock_guard lock(mutex_);
  sessions_.emplace(id, LiveSession{std::move(device_id), std::move(sender)});
  return {id, std::move(receiver)};
}

void SessionRegistry::unregister_session(std::uint64_t id) {
  // Dropping the close signal unsent wakes nothing here: a one-shot completes
  // its receiver on the receiver's own executor.
  std::lock_guard lock(mutex_);
  sessions_.erase(id);
}

std::size_t SessionRegistry::close_device_sessions(std::string_view device_id) {
  std::lock_guard lock(mutex_);
  std::size_t closed = 0;
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    if (it->second.device_id == device_id) {
      // Sent before the erase, which destroys the sender along with its entry.
      it->second.close.send(CloseSignal{});
      // The erase already yields the next entry, so only the other branch advances the iterator.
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
