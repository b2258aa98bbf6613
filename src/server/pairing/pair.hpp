// A pairing session: a device that knows the code shown on the desktop proves
// it through SPAKE2, swaps static keys in a Noise XXpsk3 handshake and is
// stored as a paired device.
#pragma once

#include <memory>

#include <boost/asio/awaitable.hpp>

#include "common/runtime.hpp"
#include "server/http/socket.hpp"
#include "server/tarn.hpp"

namespace tarn::server {

// Runs on the thread of the connection that carries `socket`; the store's
// save runs on `blocking`.
boost::asio::awaitable<void> run_pairing_session(std::shared_ptr<Tarn> tarn, Socket socket, BlockingExecutor blocking);

}  // namespace tarn::server
