/*
 * Turns a message into encrypted frames and queues them one by one, stopping at the first failure.
 */
#include "server/session/server_msg_send.hpp"

#include <string>
#include <utility>
#include <vector>

namespace tarn::server {

boost::asio::awaitable<bool> send_server_msg(crypto::NoiseChannel& channel, Socket& socket, const ServerMsg& message) {
  // Only a view of this string is passed on, so it must live in this coroutine until the awaited
  // send ends.
  const std::string json = serialize_server_msg(message);
  co_return co_await send_message_text(channel, socket, json);
}

boost::asio::awaitable<bool> send_message_text(crypto::NoiseChannel& channel, Socket& socket, std::string_view text) {
  const crypto::ByteView plaintext(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  auto frames = channel.encrypt_message(plaintext);
  if (!frames) co_return false;
  for (crypto::Bytes& frame : *frames) {
    // Awaiting each frame before the next keeps them in the order they were encrypted, which the
    // nonces depend on.
    const bool queued = co_await send_frame(socket, std::move(frame));
    if (!queued) co_return false;
  }
  co_return true;
}

}  // namespace tarn::server
