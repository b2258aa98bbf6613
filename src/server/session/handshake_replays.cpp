/*
 * Pairs a set for lookup with a queue for age, both changed under one lock so they hold the same
 * keys.
 */
#include "server/session/handshake_replays.hpp"

namespace tarn::server {

bool HandshakeReplays::first_use(const crypto::PublicKey& ephemeral) {
  std::lock_guard lock(mutex_);
  if (!seen_.insert(ephemeral).second) return false;
  order_.push_back(ephemeral);
  if (order_.size() > capacity_) {
    seen_.erase(order_.front());
    order_.pop_front();
  }
  return true;
}

}  // namespace tarn::server
