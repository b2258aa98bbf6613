// The socket of a device connected to the desktop's own HTTP server: a pump
// over the upgraded WebSocket feeds the session's two queues.
#pragma once

#include <chrono>

#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "server/http/socket.hpp"

namespace tarn::server {

// How long the pump waits on a device that stopped cooperating before it cuts
// the connection.
struct DirectSocketLimits {
  // For the device to take one outgoing message or ping off the wire.
  std::chrono::steady_clock::duration write = std::chrono::seconds(30);
  // From the first close frame, whoever sent it, to the end of the connection.
  std::chrono::steady_clock::duration closing = std::chrono::seconds(2);
};

// Takes a WebSocket whose upgrade has been accepted, starts its pump on the
// stream's executor (which must run on one thread, like an HTTP worker's) and
// returns the session's end. The pump holds incoming messages to 131,072 bytes.
Socket wrap_direct_socket(boost::beast::websocket::stream<boost::beast::tcp_stream> ws,
                          DirectSocketLimits limits = {});

}  // namespace tarn::server
