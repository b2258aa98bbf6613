// The start of a device session: the device proves its static key with a
// Noise IK handshake in which the desktop answers, and that key must belong
// to a paired device.
#pragma once

#include <optional>

#include <boost/asio/awaitable.hpp>

#include "common/result.hpp"
#include "crypto/noise_channel.hpp"
#include "server/store/device.hpp"
#include "server/protocol/close_reasons.hpp"
#include "server/http/socket.hpp"
#include "server/tarn.hpp"

namespace tarn::server {

struct AuthenticatedDevice {
  Device device;
  crypto::NoiseChannel channel;  // every later frame in both directions
};

// Why a handshake went no further: the close to send, or none when even the
// answer could not be queued (the connection is already gone).
struct HandshakeFailure {
  std::optional<CloseReason> close;
};

// Reads IK message 1 within the frame wait, looks the device up, refuses a
// first message it has accepted before and queues message 2. Logs what the
// device session's log shows of a failed handshake; closes nothing itself.
boost::asio::awaitable<Result<AuthenticatedDevice, HandshakeFailure>> authenticate_device(Tarn& tarn,
                                                                                          Socket& socket);

}  // namespace tarn::server
