// A device connection seen without its transport: whole binary frames in and
// out through two bounded queues, whose other ends belong to a pump task that
// owns the real WebSocket. Sessions only ever touch this side.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "common/channel.hpp"
#include "crypto/bytes.hpp"

namespace tarn::server {

// A WebSocket close status; the application's own codes (4001 "not paired",
// 4002 "device revoked", 4003 "handshake failed") are plain numbers of it.
enum class CloseCode : std::uint16_t {
  Normal = 1000,
  Away = 1001,
  Protocol = 1002,
  Unsupported = 1003,
  Abnormal = 1006,
  Invalid = 1007,
  Policy = 1008,
  Size = 1009,
  Extension = 1010,
  Error = 1011,
  Restart = 1012,
  Again = 1013,
  Tls = 1015,
};

constexpr CloseCode close_code_other(std::uint16_t number) { return static_cast<CloseCode>(number); }
constexpr std::uint16_t close_code_number(CloseCode code) { return static_cast<std::uint16_t>(code); }

// What the pump hands the session.
struct InboundFrame {
  enum class Kind { Binary, Alive, Text };
  Kind kind = Kind::Binary;
  crypto::Bytes bytes;  // only for Binary

  static InboundFrame binary(crypto::Bytes bytes) { return {Kind::Binary, std::move(bytes)}; }
  static InboundFrame alive() { return {Kind::Alive, {}}; }
  static InboundFrame text() { return {Kind::Text, {}}; }
};

// What the session asks the pump to send.
struct OutboundFrame {
  enum class Kind { Binary, Ping, Close };
  Kind kind = Kind::Binary;
  crypto::Bytes bytes;  // only for Binary
  CloseCode code = CloseCode::Normal;  // only for Close
  std::string reason;                  // only for Close

  static OutboundFrame binary(crypto::Bytes bytes) { return {Kind::Binary, std::move(bytes), {}, {}}; }
  static OutboundFrame ping() { return {Kind::Ping, {}, {}, {}}; }
  static OutboundFrame close(CloseCode code, std::string reason) {
    return {Kind::Close, {}, code, std::move(reason)};
  }
};

inline constexpr std::size_t kSocketQueueCapacity = 32;

// The session's end. Moving it moves the queue halves; dropping it ends the
// outbound queue, which makes the pump close without a status.
struct Socket {
  Receiver<InboundFrame> inbound;
  Sender<OutboundFrame> outbound;
};

// The pump's end of the same two queues.
struct SocketPump {
  Sender<InboundFrame> inbound;
  Receiver<OutboundFrame> outbound;
};

// Two connected ends, each queue bounded at 32 items.
std::pair<Socket, SocketPump> make_socket_queues();

// The next Binary item within `limit` from the call. Alive items are skipped
// without extending it; a Text item, the end of the inbound queue and the
// limit all give nothing.
boost::asio::awaitable<std::optional<crypto::Bytes>> recv_frame(Socket& socket,
                                                                std::chrono::steady_clock::duration limit);

// Queues one binary frame, waiting for room; false once the pump has ended.
boost::asio::awaitable<bool> send_frame(Socket& socket, crypto::Bytes bytes);

// Queues an empty ping; false once the pump has ended.
boost::asio::awaitable<bool> send_ping(Socket& socket);

// Queues the close frame after everything queued before it, then lets go of
// both queues. A pump that has already ended makes this do nothing.
boost::asio::awaitable<void> close_socket(Socket socket, CloseCode code, std::string reason);

}  // namespace tarn::server
