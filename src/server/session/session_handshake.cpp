#include "server/session/session_handshake.hpp"

#include <algorithm>
#include <utility>

#include "common/log.hpp"
#include "common/log_rate.hpp"
#include "crypto/handshakes.hpp"

namespace tarn::server {
namespace {

log::Logger logger() { return log::get("tarn_server::session"); }

HandshakeFailure close_with(CloseReason reason) { return HandshakeFailure{reason}; }

// Message 1 opens with the device's ephemeral public key in the clear.
crypto::PublicKey initiator_ephemeral(const crypto::Bytes& message1) {
  crypto::PublicKey key{};
  std::copy_n(message1.begin(), key.size(), key.begin());
  return key;
}

}  // namespace

boost::asio::awaitable<Result<AuthenticatedDevice, HandshakeFailure>> authenticate_device(Tarn& tarn,
                                                                                          Socket& socket) {
  // Pings do not extend the wait, and a text frame or a closed connection
  // count as no answer.
  const std::optional<crypto::Bytes> message1 = co_await recv_frame(socket, tarn.timings.frame_wait);
  if (!message1) co_return close_with(kHandshakeTimedOut);

  auto accepted = crypto::accept_session_handshake(tarn.devices->keypair(), *message1);
  if (!accepted) {
    logger()->debug("session handshake failed: {}", accepted.error().to_string());
    co_return close_with(kHandshakeRefused);
  }

  // An unknown key gets no message 2: the device learns nothing from us.
  std::optional<Device> device = tarn.devices->find_by_key(accepted->device_key);
  if (!device) {
    log::write_limited(logger(), spdlog::level::info, tarn.refused_session_log,
                       "rejected a session from an unpaired device");
    co_return close_with(kNotPaired);
  }
  // Only a paired device's handshakes are remembered, so strangers cannot
  // crowd out the keys; a replay fails like any handshake and logs quietly,
  // since whoever replays can do it as fast as the network allows.
  if (!tarn.handshake_replays.first_use(initiator_ephemeral(*message1))) {
    logger()->debug("session handshake failed: replayed first message");
    co_return close_with(kHandshakeRefused);
  }

  auto completed = crypto::complete_session_handshake(std::move(accepted->handshake));
  if (!completed) {
    logger()->warn("session handshake failed: {}", completed.error().to_string());
    co_return close_with(kHandshakeReplyFailed);
  }

  const bool queued = co_await send_frame(socket, std::move(completed->message));
  if (!queued) co_return HandshakeFailure{std::nullopt};
  co_return AuthenticatedDevice{std::move(*device), std::move(completed->channel)};
}

}  // namespace tarn::server
