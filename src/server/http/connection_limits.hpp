// How many connections the server holds at once: per peer address and in all,
// counted from the accept until the connection ends, WebSocket sessions
// included, so that one device on the network cannot lock the others out.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include <boost/asio/ip/address.hpp>

namespace tarn::server {

struct ConnectionLimits {
  // A browser opens six connections to a host, a device's sessions one each.
  std::size_t per_peer = 32;
  // None: from the descriptor limit (connection_cap_for).
  std::optional<std::size_t> total;
};

// What the server may hold with `descriptors` open files allowed: room is kept
// for the files, the store and the League client connections.
std::size_t connection_cap_for(std::size_t descriptors);

class ConnectionAdmission;

// One admitted connection; letting go of it frees its place.
class ConnectionSlot {
 public:
  ConnectionSlot(std::shared_ptr<ConnectionAdmission> owner, boost::asio::ip::address peer);
  ~ConnectionSlot();
  ConnectionSlot(ConnectionSlot&&) noexcept = default;
  ConnectionSlot& operator=(ConnectionSlot&&) = delete;
  ConnectionSlot(const ConnectionSlot&) = delete;
  ConnectionSlot& operator=(const ConnectionSlot&) = delete;

 private:
  std::shared_ptr<ConnectionAdmission> owner_;
  boost::asio::ip::address peer_;
};

// Shared by the acceptor and every connection; any thread.
class ConnectionAdmission : public std::enable_shared_from_this<ConnectionAdmission> {
 public:
  ConnectionAdmission(std::size_t per_peer, std::size_t total) : per_peer_(per_peer), total_(total) {}

  // A place for a connection from `peer`, or none when that address or the
  // whole server is at its cap.
  std::optional<ConnectionSlot> admit(const boost::asio::ip::address& peer);

  std::size_t held() const;

 private:
  friend class ConnectionSlot;
  void release(const boost::asio::ip::address& peer);

  const std::size_t per_peer_;
  const std::size_t total_;
  mutable std::mutex mutex_;
  std::unordered_map<boost::asio::ip::address, std::size_t> by_peer_;
  std::size_t held_ = 0;
};

}  // namespace tarn::server
