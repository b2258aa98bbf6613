// What the two device socket pumps (direct and relayed) and the relay's
// control connection share of Beast's WebSocket: which read errors are a
// quiet end, a close frame's reason, and a received message's bytes.
#pragma once

#include <string_view>

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <boost/system/error_code.hpp>

#include "crypto/bytes.hpp"
#include "server/http/socket.hpp"

namespace tarn::server {

// Ends of a connection that are no failure of the stream: the peer's close
// frame, the end of the TCP stream, and our own cutting of the connection.
bool is_quiet_end(const boost::system::error_code& error);

// The close frame for `code`, its reason cut to what the frame holds beside
// the code (123 bytes), never inside a UTF-8 sequence.
boost::beast::websocket::close_reason close_reason_of(CloseCode code, std::string_view reason);

// A copy of the received message.
crypto::Bytes bytes_of(const boost::beast::flat_buffer& buffer);

}  // namespace tarn::server
