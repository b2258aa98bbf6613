#include "server/session/session_handshake.hpp"

#include <utility>

#include "common/log.hpp"
#include "crypto/handshakes.hpp"

namespace tarn::server {
namespace {

log::Logger logger() { return log::get("tarn_server::session"); }

HandshakeFailure close_with(CloseReason reason) { return HandshakeFailure{reason}; }

}  // namespace

boost::asio::awaitable<Result<AuthenticatedDevice, HandshakeFailure>> authenticate_device(const Tarn& tarn,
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
    logger()->info("rejected a session from an unpaired device");
    co_return close_with(kNotPaired);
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
