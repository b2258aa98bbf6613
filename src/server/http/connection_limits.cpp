/*
 * Counts live connections in total and per peer under one mutex: admit() raises both counts
 * together and returns a slot, whose destructor lowers them through release().
 */
#include "server/http/connection_limits.hpp"

#include <algorithm>

namespace tarn::server {
namespace {

// Descriptors kept for everything but device connections.
constexpr std::size_t kReservedDescriptors = 256;
// Beyond this the per-peer cap already says enough.
constexpr std::size_t kMaxConnections = 16384;

}  // namespace

std::size_t connection_cap_for(std::size_t descriptors) {
  // Both formulas give 256 at 512 descriptors, so the cap never dips as the limit grows: 100 gives
  // 50, 1024 gives 768.
  const std::size_t usable = descriptors > 2 * kReservedDescriptors ? descriptors - kReservedDescriptors
                                                                     : descriptors / 2;
  return std::clamp<std::size_t>(usable, 1, kMaxConnections);
}

ConnectionSlot::ConnectionSlot(std::shared_ptr<ConnectionAdmission> owner, boost::asio::ip::address peer)
    : owner_(std::move(owner)), peer_(peer) {}

ConnectionSlot::~ConnectionSlot() {
  // A moved-from slot has a null owner, so each admitted place is released once.
  if (owner_) owner_->release(peer_);
}

std::optional<ConnectionSlot> ConnectionAdmission::admit(const boost::asio::ip::address& peer) {
  {
    std::lock_guard lock(mutex_);
    if (held_ >= total_) return std::nullopt;
    std::size_t& from_peer = by_peer_[peer];
    if (from_peer >= per_peer_) return std::nullopt;
    ++from_peer;
    ++held_;
  }
  return ConnectionSlot(shared_from_this(), peer);
}

std::size_t ConnectionAdmission::held() const {
  std::lock_guard lock(mutex_);
  return held_;
}

void ConnectionAdmission::release(const boost::asio::ip::address& peer) {
  std::lock_guard lock(mutex_);
  --held_;
  const auto found = by_peer_.find(peer);
  // Erasing at zero keeps departed addresses from piling up in the map.
  if (--found->second == 0) by_peer_.erase(found);
}

}  // namespace tarn::server
