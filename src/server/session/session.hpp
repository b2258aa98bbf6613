// A paired device's session: the IK handshake, the greeting, the view slice
// by slice, its commands and their results, heartbeats, and a coded close.
#pragma once

#include <memory>

#include <boost/asio/awaitable.hpp>

#include "server/http/socket.hpp"
#include "server/tarn.hpp"

namespace tarn::server {

// Runs on the thread of the connection that carries `socket`.
boost::asio::awaitable<void> run_device_session(std::shared_ptr<Tarn> tarn, Socket socket);

}  // namespace tarn::server
