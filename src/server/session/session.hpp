// A paired device's session: the IK handshake, the greeting, the view slice
// by slice, its commands and their results, heartbeats, and a coded close.
#pragma once

#include <cstddef>
#include <memory>

#include <boost/asio/awaitable.hpp>

#include "common/runtime.hpp"
#include "server/http/socket.hpp"
#include "server/tarn.hpp"

namespace tarn::server {

// The largest message a device may send. The longest command, a chat line,
// stays far below it; reading a message costs tens of bytes of memory per
// byte, so a larger one is refused as it arrives, before it is buffered
// whole, rather than read.
inline constexpr std::size_t kMaxDeviceMessage = 64 * 1024;

// Runs on the thread of the connection that carries `socket`; the store's
// saves run on `blocking`.
boost::asio::awaitable<void> run_device_session(std::shared_ptr<Tarn> tarn, Socket socket, BlockingExecutor blocking);

}  // namespace tarn::server
