// Sending one message to a device: compact JSON, encrypted into the channel's
// frames, queued on the socket in order.
#pragma once

#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "crypto/noise_channel.hpp"
#include "server/protocol/server_msg.hpp"
#include "server/http/socket.hpp"

namespace tarn::server {

// False when the message cannot be encrypted or a frame cannot be queued
// (the pump has ended); the frames after the first that failed are dropped.
// Either way the channel's sending nonces have moved on, so the caller ends
// the session.
boost::asio::awaitable<bool> send_server_msg(crypto::NoiseChannel& channel, Socket& socket, const ServerMsg& message);

// The same for a message already written out (a shared state message).
boost::asio::awaitable<bool> send_message_text(crypto::NoiseChannel& channel, Socket& socket, std::string_view text);

}  // namespace tarn::server
