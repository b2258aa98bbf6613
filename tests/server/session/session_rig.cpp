/*
 * Runs a device session against a scripted device, with in-memory queues in place of the
 * WebSocket. The session and the test's coroutine share one event loop: the test pushes inbound
 * frames and reads what the session sends as short text lines. Before open_session has finished
 * the handshake, binary frames show only as their size; afterwards they are decrypted with the
 * channel it stores, which sending messages needs too. The queues are made by run, so pushes and
 * reads belong in its body.
 */
#include "server/session/session_rig.hpp"

#include <exception>
#include <stdexcept>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <fmt/format.h>

#include "crypto/primitives.hpp"
#include "server/session/session.hpp"
#include "support/async_run.hpp"
#include "support/test_device.hpp"

namespace tarn::testing {
namespace {

namespace asio = boost::asio;

// Completion handler for co_spawn: the pointer is null after a normal end, and otherwise the
// exception leaves through run_for and reaches the caller of run.
void rethrow(std::exception_ptr failure) {
  if (failure) std::rethrow_exception(failure);
}

std::string as_text(const crypto::Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

}  // namespace

server::SessionTimings quiet_timings() {
  server::SessionTimings timings;
  timings.frame_wait = std::chrono::milliseconds(200);
  // An hour keeps heartbeats and pings out of the lines a test expects.
  timings.heartbeat_period = std::chrono::hours(1);
  return timings;
}

SessionRig::SessionRig(server::SessionTimings timings, core::State initial)
    : core(std::move(initial)), tarn(core.link(), timings), device_key(new_device_key()) {
  auto paired = tarn->devices->add_device(device_key.public_key, "Pixel");
  if (!paired) throw std::runtime_error(paired.error().message);
  device = std::move(*paired);
}

// A further session on the same rig needs session_ended cleared and io restarted first, as neither
// is done here.
void SessionRig::run(std::function<asio::awaitable<void>()> body, std::chrono::milliseconds limit) {
  auto [socket, pump] = server::make_socket_queues();
  pump_.emplace(std::move(pump));
  asio::co_spawn(io, server::run_device_session(tarn.tarn(), std::move(socket), tarn.blocking()), [this](std::exception_ptr failure) {
    session_ended = true;
    rethrow(failure);
  });
  bool body_done = false;
  // The closure must outlive the coroutine, which reads its captures through it, so it is a named
  // local and not a temporary passed to co_spawn.
  auto test = [&]() -> asio::awaitable<void> {
    co_await body();
    body_done = true;
    // Lets go of both queue ends, so a session the body left open finds its socket gone and can
    // end before the limit.
    pump_.reset();
    core.stop_taking_commands();
  };
  asio::co_spawn(io, test(), rethrow);
  io.run_for(limit);
  EXPECT_TRUE(body_done) << "the test's side did not finish";
  EXPECT_TRUE(session_ended) << "the session did not end";
}

asio::awaitable<bool> SessionRig::push(server::InboundFrame frame) {
  if (!pump_) co_return false;
  co_return co_await pump_->inbound.send(std::move(frame));
}

// A push the test relies on.
asio::awaitable<void> SessionRig::deliver(server::InboundFrame frame) {
  const bool pushed = co_await push(std::move(frame));
  if (!pushed) throw std::runtime_error("the session no longer reads its socket");
}

void SessionRig::drop_inbound() {
  // The moved-out end is destroyed on return, which closes this direction only; the test can still
  // read what the session sends, such as its close.
  [[maybe_unused]] const auto gone = std::move(pump_->inbound);
}

void SessionRig::drop_outbound() {
  [[maybe_unused]] const auto gone = std::move(pump_->outbound);
}

void SessionRig::drop_pump() { pump_.reset(); }

asio::awaitable<void> SessionRig::wait_until_ended() {
  while (!session_ended) co_await sleep_for(std::chrono::milliseconds(2));
}

asio::awaitable<std::optional<server::OutboundFrame>> SessionRig::next_outbound() {
  co_return co_await pump_->outbound.receive();
}

std::string SessionRig::describe(server::OutboundFrame item) {
  switch (item.kind) {
    case server::OutboundFrame::Kind::Ping:
      return "ping";
    case server::OutboundFrame::Kind::Close:
      return fmt::format("close {} {}", server::close_code_number(item.code), item.reason);
    case server::OutboundFrame::Kind::Binary:
      break;
  }
  if (!channel_) return fmt::format("binary frame of {} bytes", item.bytes.size());
  // There are two layers to check: the outer one fails when decryption does, the inner one is
  // empty while a message still lacks frames. The channel holds the parts so far, so frames must
  // come through here in order.
  auto message = channel_->decrypt_frame(item.bytes);
  if (!message) return "undecryptable: " + message.error().to_string();
  if (!*message) return "part of a message";
  return as_text(**message);
}

asio::awaitable<std::string> SessionRig::next() {
  for (;;) {
    std::optional<server::OutboundFrame> item = co_await next_outbound();
    if (!item) co_return "end";
    std::string line = describe(std::move(*item));
    if (line != "part of a message") co_return line;
  }
}

// Unlike next, this does not wait and may report a part of a message. No value means nothing is
// queued yet, while "end" means the session has closed its side.
std::optional<std::string> SessionRig::queued() {
  auto taken = pump_->outbound.try_receive();
  if (taken.status == ReceiveStatus::empty) return std::nullopt;
  if (!taken.value) return "end";
  return describe(std::move(*taken.value));
}

asio::awaitable<void> SessionRig::open_session() {
  DeviceSession handshake(device_key, tarn->devices->keypair().public_key);
  co_await deliver(server::InboundFrame::binary(handshake.message1()));
  std::optional<server::OutboundFrame> answer = co_await next_outbound();
  // The answer may be a close instead, which describe can put into words without a channel.
  if (!answer || answer->kind != server::OutboundFrame::Kind::Binary) {
    throw std::runtime_error("no IK message 2, got " + (answer ? describe(std::move(*answer)) : "the end"));
  }
  auto opened = handshake.read_message2(answer->bytes);
  if (!opened) throw std::runtime_error("IK message 2 did not read: " + opened.error().to_string());
  channel_.emplace(std::move(*opened));
}

// Waits for the full count: if an open session sends fewer lines, the body hangs until the limit
// of run.
asio::awaitable<Lines> SessionRig::next_lines(std::size_t count) {
  Lines lines;
  for (std::size_t i = 0; i < count; ++i) {
    std::string line = co_await next();
    lines.push_back(std::move(line));
  }
  co_return lines;
}

// Needs open_session first. A long message may take several frames, which are delivered in order.
asio::awaitable<void> SessionRig::send_message(std::string_view json) {
  auto frames = channel_->encrypt_message(crypto::as_bytes(json));
  if (!frames) throw std::runtime_error("cannot encrypt: " + frames.error().to_string());
  for (crypto::Bytes& frame : *frames) co_await deliver(server::InboundFrame::binary(std::move(frame)));
}

crypto::Bytes SessionRig::encrypt_frame(std::string_view json) {
  auto frames = channel_->encrypt_message(crypto::as_bytes(json));
  if (!frames || frames->size() != 1) throw std::runtime_error("not a one-frame message");
  return std::move(frames->front());
}

std::string command_message(std::uint64_t id, std::string_view cmd_json) {
  // Doubled braces print as single ones, and cmd_json goes in unescaped, so it must already be
  // JSON: id 7 with {} gives {"type":"command","id":7,"cmd":{}}.
  return fmt::format(R"({{"type":"command","id":{},"cmd":{}}})", id, cmd_json);
}

Lines session_log(const SessionRig& rig) {
  return rig.logs.messages(std::string(kSessionTarget));
}

}  // namespace tarn::testing
