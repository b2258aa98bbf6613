// Small loopback servers that speak raw bytes, plain or over TLS under the
// fake League client's certificates, for peers ruder than the fake: they close
// in the middle of a message, keep a connection open after a close frame,
// stall, or send what no protocol allows. Every accepted connection runs the
// test's script on the peer's own thread; the peer itself does nothing else.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "lcu/credentials.hpp"

namespace tarn::testing {

// One accepted connection, as a script sees it.
class RawConnection {
 public:
  virtual ~RawConnection() = default;

  // Everything up to and including `delimiter`; empty when the connection
  // ends first.
  virtual boost::asio::awaitable<std::string> read_until(std::string delimiter) = 0;
  // Exactly `count` bytes; fewer when the connection ends first.
  virtual boost::asio::awaitable<std::string> read_exactly(std::size_t count) = 0;
  // False when the bytes could not all be written.
  virtual boost::asio::awaitable<bool> write(std::string bytes) = 0;
  // Reads and drops whatever comes until the other side ends the connection.
  virtual boost::asio::awaitable<void> drain() = 0;
  // Ends the TCP connection at once, without a TLS close_notify or any other farewell.
  virtual void close() = 0;

  boost::asio::awaitable<void> pause(std::chrono::milliseconds duration);
};

using RawScript = std::function<boost::asio::awaitable<void>(RawConnection&)>;

struct RawPeerOptions {
  bool tls = false;
};

class RawPeer {
 public:
  explicit RawPeer(RawScript script, RawPeerOptions options = {});
  ~RawPeer();
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;

  std::uint16_t port() const;
  // "https://127.0.0.1:{port}" (or "http://…").
  std::string base_url() const;
  // The root certificate that clients must trust to accept this peer.
  const std::string& root_pem() const;
  // base_url and a token; the peer checks no credentials.
  lcu::Credentials credentials() const;
  // Connections accepted so far.
  std::size_t connections() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Pieces of the protocols for scripts to send and recognise.

// Whether an HTTP request head asks for a WebSocket upgrade.
bool is_websocket_upgrade(std::string_view request_head);
// The 101 answer that accepts the upgrade asked for in `request_head`.
std::string websocket_accept(std::string_view request_head);
// Unmasked frames, as a server sends them.
std::string websocket_text_frame(std::string_view text);
std::string websocket_close_frame(std::uint16_t code);
// A whole HTTP/1.1 answer with Content-Length; "Connection: close" unless kept alive.
std::string http_answer(unsigned status, std::string_view body, bool keep_alive = false);
// The value of the header `name` (any case) in an HTTP head, or empty.
std::string header_value(std::string_view head, std::string_view name);

}  // namespace tarn::testing
