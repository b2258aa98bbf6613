// A tiny WebSocket server for the direct socket's tests: it accepts on
// 127.0.0.1, upgrades each connection with Beast as the HTTP server does, and
// wraps it with wrap_direct_socket, all on a thread of its own. The tests take
// the sockets and play the session from their own thread, with the blocking
// session steps below.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "server/http/direct_socket.hpp"
#include "support/ws_client.hpp"

namespace tarn::testing {

class DirectSocketHost {
 public:
  explicit DirectSocketHost(server::DirectSocketLimits limits = {});
  ~DirectSocketHost();
  DirectSocketHost(const DirectSocketHost&) = delete;
  DirectSocketHost& operator=(const DirectSocketHost&) = delete;

  std::uint16_t port() const { return port_; }

  // The socket of the next upgraded connection; nothing when none comes
  // within `limit`.
  std::optional<server::Socket> next_socket(std::chrono::milliseconds limit = std::chrono::seconds(5));

 private:
  boost::asio::awaitable<void> accept_loop();
  boost::asio::awaitable<void> upgrade(boost::asio::ip::tcp::socket connection);

  const server::DirectSocketLimits limits_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<server::Socket> sockets_;
  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

// A device connected to a host, and the session's socket for it.
struct ConnectedDevice {
  std::unique_ptr<BlockingWsClient> device;
  server::Socket socket;
};

ConnectedDevice connect_device(DirectSocketHost& host, WsConnectOptions options = {});

// What the session's next take from the inbound queue gave.
struct Taken {
  enum class What { Item, End, Timeout };
  What what = What::Timeout;
  server::InboundFrame item;
};

Taken take_inbound(Receiver<server::InboundFrame>& inbound, std::chrono::milliseconds limit);
Taken take_inbound(server::Socket& socket, std::chrono::milliseconds limit);
bool send_frame_now(server::Socket& socket, crypto::Bytes bytes);
bool send_ping_now(server::Socket& socket);
void close_socket_now(server::Socket socket, server::CloseCode code, std::string reason);
// recv_frame's answer and how long it took.
std::pair<std::optional<crypto::Bytes>, std::chrono::steady_clock::duration> timed_recv_frame(
    server::Socket& socket, std::chrono::steady_clock::duration limit);

}  // namespace tarn::testing
