// A device session over in-memory socket queues, for the session's tests:
// the test plays the socket's pump and the paired device at its far end,
// and a stand-in core behind the real core link.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>

#include "crypto/noise_channel.hpp"
#include "server/store/device.hpp"
#include "server/http/socket.hpp"
#include "server/tarn.hpp"
#include "support/log_capture.hpp"
#include "support/stand_in_core.hpp"
#include "support/test_tarn.hpp"

namespace tarn::testing {

inline constexpr std::string_view kSessionTarget = "tarn_server::session";

using Lines = std::vector<std::string>;

// Short waits for the handshake; heartbeats too far off to show up unless a
// test asks for them.
server::SessionTimings quiet_timings();

class SessionRig {
 public:
  explicit SessionRig(server::SessionTimings timings = quiet_timings(), core::State initial = {});

  // Starts the session over fresh queues and runs `body` beside it; then
  // drops the pump's ends (a device that is gone) and runs until every task
  // has ended. Fails the test when that takes longer than `limit`.
  void run(std::function<boost::asio::awaitable<void>()> body,
           std::chrono::milliseconds limit = std::chrono::seconds(10));

  // The pump's side of the socket. False once the session let go of it.
  boost::asio::awaitable<bool> push(server::InboundFrame frame);
  void drop_inbound();   // the connection ended: the session sees the end of its incoming side
  void drop_outbound();  // the session's sends fail from now on
  void drop_pump();      // both
  boost::asio::awaitable<void> wait_until_ended();
  // The next item the session queued; none once it let go of the socket.
  boost::asio::awaitable<std::optional<server::OutboundFrame>> next_outbound();

  // What the device sees next, as one line: a message's JSON, "ping",
  // "close <code> <reason>", or "end" when the session let go of the socket
  // without a close frame.
  boost::asio::awaitable<std::string> next();
  // The same for an item already queued; none when nothing is.
  std::optional<std::string> queued();

  // The paired device's IK handshake; fails the test unless message 2 comes
  // back and opens the channel.
  boost::asio::awaitable<void> open_session();
  // The next `count` lines; the hello and the 13 slices of a greeting are 14.
  boost::asio::awaitable<Lines> next_lines(std::size_t count);
  // One message through the device's channel.
  boost::asio::awaitable<void> send_message(std::string_view json);
  // The one frame of a short message, encrypted but not sent.
  crypto::Bytes encrypt_frame(std::string_view json);

  boost::asio::io_context io;
  LogCapture logs;
  StandInCore core;
  TestTarn tarn;
  crypto::KeyPair device_key;
  server::Device device;  // the store's entry for `device_key`
  bool session_ended = false;

 private:
  std::string describe(server::OutboundFrame item);
  boost::asio::awaitable<void> deliver(server::InboundFrame frame);

  std::optional<server::SocketPump> pump_;
  std::optional<crypto::NoiseChannel> channel_;
};

// A command message as a device writes it.
std::string command_message(std::uint64_t id, std::string_view cmd_json);

// The session's log lines, without level or target.
Lines session_log(const SessionRig& rig);

}  // namespace tarn::testing
