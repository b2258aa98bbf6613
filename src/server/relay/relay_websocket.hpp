// A WebSocket client connection to the relay, over plain TCP (ws://) or TLS
// (wss://), seen through one interface so that the control connection and
// the relayed sockets are written once for both.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <boost/system/error_code.hpp>

#include "common/result.hpp"
#include "server/relay/relay_options.hpp"

namespace tarn::server {

// One read and one write may be under way at once, as on any Beast
// WebSocket. The connection is cut, without a closing handshake, when the
// object is destroyed.
class RelayWebSocket {
 public:
  using ErrorCode = boost::system::error_code;

  enum class ControlFrame { Ping, Pong, Close };

  struct Read {
    ErrorCode error;
    bool text = false;  // a text message; otherwise binary
  };

  virtual ~RelayWebSocket() = default;

  // The next whole data message into `buffer` (appended). Pings are answered
  // by the WebSocket layer during the read; pings, pongs and the close frame
  // are told to the control callback as they arrive.
  virtual boost::asio::awaitable<Read> read(boost::beast::flat_buffer& buffer) = 0;
  virtual boost::asio::awaitable<ErrorCode> write(boost::asio::const_buffer data, bool text) = 0;
  virtual boost::asio::awaitable<ErrorCode> ping() = 0;
  // Sends the close frame and waits for the relay's answer and the end of
  // the connection.
  virtual boost::asio::awaitable<ErrorCode> close(boost::beast::websocket::close_reason reason) = 0;
  virtual void on_control(std::function<void(ControlFrame)> callback) = 0;
  // Closes the TCP connection at once; whatever is under way fails.
  virtual void cut() = 0;
  virtual boost::asio::any_io_executor executor() = 0;
};

// The TLS side of wss connections: the relay's certificate chain must verify
// and name the URL's host. Cheap to copy.
class RelayTls {
 public:
  // The system's trust store, or only `trusted_root_pem` when given.
  static Result<RelayTls, std::string> make(const std::optional<std::string>& trusted_root_pem);

  boost::asio::ssl::context& context() const { return *context_; }

 private:
  explicit RelayTls(std::shared_ptr<boost::asio::ssl::context> context) : context_(std::move(context)) {}
  std::shared_ptr<boost::asio::ssl::context> context_;
};

// Opens a ws:// or wss:// URL within `limit`. The error is a text: the URL's
// ("unsupported URL scheme: ftp"), the network's ("Connection refused"), the
// certificate check's ("certificate verify failed: …") or the upgrade's.
// Incoming messages are held to 131,072 bytes.
boost::asio::awaitable<Result<std::unique_ptr<RelayWebSocket>, std::string>> open_relay_websocket(
    std::string url, const RelayTls& tls, RelayTimings::Duration limit);

}  // namespace tarn::server
