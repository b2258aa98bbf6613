// A WebSocket client for tests that plays a device: it connects over plain TCP
// to 127.0.0.1, sends binary and text messages, pings and raw bytes, and hands
// back what the server sends one item at a time, each wait with a time limit.
// WsClient works from coroutines on the executor that connected it (one
// thread); BlockingWsClient runs one on a thread of its own for plain test code.
#pragma once

#include <chrono>
#include <cstdint>
#include <future>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/use_future.hpp>

#include "crypto/bytes.hpp"

namespace tarn::testing {

// The server's answer to the upgrade request.
struct WsUpgrade {
  unsigned status = 0;  // 101 once upgraded; 0 when no answer came
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;   // of a refused upgrade
  std::string error;  // why the upgrade failed; empty once upgraded

  bool upgraded() const { return error.empty(); }
  // The value of the header `name` (any case), or nothing.
  std::optional<std::string> header(std::string_view name) const;
};

// What the server sent, or what became of the connection.
struct WsItem {
  enum class Kind { Binary, Text, Ping, Pong, Close, Ended, Timeout };
  Kind kind = Kind::Timeout;
  std::string data;  // the message, the ping's or pong's payload, the close reason
  std::optional<std::uint16_t> close_code;  // of a Close; nothing for a close frame without a status

  crypto::Bytes bytes() const { return crypto::Bytes(data.begin(), data.end()); }
};

const char* to_string(WsItem::Kind kind);
std::ostream& operator<<(std::ostream& out, WsItem::Kind kind);

struct WsConnectOptions {
  std::vector<std::pair<std::string, std::string>> headers;  // added to the upgrade request
  // False for a client that never reads, as if silent from the start: the
  // server's frames pile up and nothing of its closing handshake is answered.
  bool read = true;
};

class WsClient {
 public:
  struct Connection;

  ~WsClient();
  WsClient(WsClient&&) noexcept;
  WsClient& operator=(WsClient&&) noexcept;

  // Connects to 127.0.0.1:`port` and asks to upgrade `path` ("/ws", "/pair").
  static boost::asio::awaitable<std::pair<WsUpgrade, std::optional<WsClient>>> connect(
      std::uint16_t port, std::string path, WsConnectOptions options = {});

  // Each gives false when the message could not be written.
  boost::asio::awaitable<bool> send_binary(crypto::Bytes bytes);
  boost::asio::awaitable<bool> send_text(std::string text);
  boost::asio::awaitable<bool> send_ping(std::string payload = {});
  // Writes bytes straight onto the TCP connection, past the WebSocket layer
  // (see client_frame). Call it when no other send is under way; the layer's
  // own answers (pongs, the close reply) may still slip in between.
  boost::asio::awaitable<bool> send_raw(std::string bytes);
  // Sends a close frame and waits, at most 2 s, for the server's answer and
  // the end of the connection; the answer shows as a Close item.
  boost::asio::awaitable<bool> close(std::uint16_t code = 1000, std::string reason = {});

  // The next item, pings and pongs included; Timeout after `limit`. After
  // Close (or a failed connection) every call gives Ended.
  boost::asio::awaitable<WsItem> next_item(std::chrono::milliseconds limit);
  // The same without pings and pongs.
  boost::asio::awaitable<WsItem> next_message(std::chrono::milliseconds limit);

  // Stops reading (a read already under way still takes one message): the
  // server's data piles up unread and its pings go unanswered.
  void go_silent();
  // Ends the TCP connection at once, without a close frame.
  void drop();

 private:
  explicit WsClient(std::shared_ptr<Connection> connection);
  std::shared_ptr<Connection> connection_;
};

// A masked frame as a client sends it, with the given opcode (1 text, 2
// binary, 8 close, 9 ping, 10 pong), payload and final bit.
std::string client_frame(std::uint8_t opcode, std::string_view payload, bool fin = true);

// A WsClient on a thread of its own; each call waits for its result.
class BlockingWsClient {
 public:
  BlockingWsClient(std::uint16_t port, std::string path, WsConnectOptions options = {});
  ~BlockingWsClient();
  BlockingWsClient(const BlockingWsClient&) = delete;
  BlockingWsClient& operator=(const BlockingWsClient&) = delete;

  const WsUpgrade& upgrade() const { return upgrade_; }
  bool upgraded() const { return client_.has_value(); }

  bool send_binary(crypto::Bytes bytes);
  bool send_text(std::string text);
  bool send_ping(std::string payload = {});
  bool send_raw(std::string bytes);
  bool close(std::uint16_t code = 1000, std::string reason = {});
  WsItem next_item(std::chrono::milliseconds limit);
  WsItem next_message(std::chrono::milliseconds limit);
  void go_silent();
  void drop();

  // Runs `body(client)` on the client's thread and returns its result once
  // done; only for an upgraded client.
  template <class Body>
  auto run(Body body) {
    return boost::asio::co_spawn(io_, body(*client_), boost::asio::use_future).get();
  }

 private:
  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  std::thread thread_;
  WsUpgrade upgrade_;
  std::optional<WsClient> client_;
};

}  // namespace tarn::testing
