// A device socket over a WebSocket connection of the device server.
#pragma once

#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "server/socket.hpp"

namespace tarn::server {

// Takes an accepted WebSocket whose message limit is already set, starts its
// pump on the stream's executor and returns the session's end.
Socket wrap_direct_socket(boost::beast::websocket::stream<boost::beast::tcp_stream> ws);

}  // namespace tarn::server
