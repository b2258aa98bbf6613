// The initiator ephemeral keys of recent device handshakes. A device draws a
// new ephemeral key for every session, so a key seen again is a captured
// first message played back by someone else.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <set>

#include "crypto/bytes.hpp"

namespace tarn::server {

class HandshakeReplays {
 public:
  // Enough for many days of real reconnects; only handshakes from paired
  // devices are remembered, so no stranger can push a key out.
  static constexpr std::size_t kDefaultCapacity = 4096;

  explicit HandshakeReplays(std::size_t capacity = kDefaultCapacity) : capacity_(capacity) {}

  // Remembers the key and tells whether it was new; the oldest key is
  // forgotten once `capacity` are held.
  bool first_use(const crypto::PublicKey& ephemeral);

 private:
  const std::size_t capacity_;
  std::mutex mutex_;
  std::deque<crypto::PublicKey> order_;  // oldest first
  std::set<crypto::PublicKey> seen_;
};

}  // namespace tarn::server
