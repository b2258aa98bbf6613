// The socket of a device that reaches the desktop through the relay: a pump
// over the WebSocket the desktop opened to the relay feeds the session's two
// queues, as the direct socket's pump does for the desktop's own server.
#pragma once

#include <chrono>
#include <memory>

#include "server/http/socket.hpp"
#include "server/relay/relay_websocket.hpp"

namespace tarn::server {

struct RelayedSocketLimits {
  // For the relay to take one outgoing message or ping off the wire.
  std::chrono::steady_clock::duration write = std::chrono::seconds(30);
  // From the first close frame, whoever sent it, to the end of the connection.
  std::chrono::steady_clock::duration closing = std::chrono::seconds(2);
};

// Starts the pump on the WebSocket's executor (one thread) and returns the
// session's end.
Socket wrap_relayed_socket(std::unique_ptr<RelayWebSocket> ws, RelayedSocketLimits limits = {});

}  // namespace tarn::server
