// The pairing session: SPAKE2 on the code, the XXpsk3 handshake that swaps
// static keys, the store, and the acknowledgement over the new channel. The
// device learns the outcome from the close frame; the desktop from the
// pairing state.
#include "server/pairing/pair.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "common/log.hpp"
#include "common/log_rate.hpp"
#include "crypto/handshakes.hpp"
#include "crypto/primitives.hpp"
#include "server/pairing/pair_messages.hpp"

namespace tarn::server {
namespace {

namespace asio = boost::asio;
using Outcome = PairingManager::Outcome;

// Close reasons of a session that never reached an attempt.
constexpr std::string_view kNoPairingMessage = "no pairing message";
constexpr std::string_view kNoCodeShowing = "no pairing code is showing on the desktop";

// Why an attempt failed, as the device reads it in the close frame and the
// desktop in the pairing state.
constexpr std::string_view kBadPairingMessage = "bad pairing message";
constexpr std::string_view kConnectionLost = "connection lost";
constexpr std::string_view kDeviceStoppedResponding = "device stopped responding";
constexpr std::string_view kWrongCode = "wrong code";
constexpr std::string_view kBadDeviceHello = "bad device hello";
constexpr std::string_view kCouldNotSave = "couldn't save the device";

constexpr std::string_view kPairedReason = "paired";

log::Logger logger() { return log::get("tarn_server::pair"); }

Outcome failed(std::string_view reason) { return std::string(reason); }

// Queues the acknowledgement frame by frame; the device is already stored,
// so a failure here only tells the desktop that the device may not know it.
asio::awaitable<bool> send_pair_ack(Socket& socket, crypto::NoiseChannel& channel, const std::string& device_id) {
  const std::string ack = write_pair_ack(PairAck{device_id});
  auto frames = channel.encrypt_message(crypto::as_bytes(ack));
  if (!frames) co_return false;
  for (crypto::Bytes& frame : *frames) {
    const bool sent = co_await send_frame(socket, std::move(frame));
    if (!sent) co_return false;
  }
  co_return true;
}

// One attempt with the code this session owns, the device's SPAKE2 message
// already received. The first step that fails gives the reason.
asio::awaitable<Outcome> run_attempt(Tarn& tarn, Socket& socket, BlockingExecutor blocking, const std::string& code,
                                     const crypto::Bytes& device_spake) {
  DeviceStore& store = *tarn.devices;
  const auto wait = tarn.timings.frame_wait;

  auto started = crypto::begin_pairing_handshake(code, store.keypair(), device_spake);
  if (!started) co_return failed(kBadPairingMessage);
  const bool spake_sent = co_await send_frame(socket, std::move(started->spake_message));
  if (!spake_sent) co_return failed(kConnectionLost);

  const auto message1 = co_await recv_frame(socket, wait);
  if (!message1) co_return failed(kDeviceStoppedResponding);
  const std::string desktop_hello = write_desktop_hello(DesktopHello{store.desktop_id(), tarn.desktop_name});
  auto step = crypto::continue_pairing_handshake(std::move(started->handshake), *message1,
                                                 crypto::as_bytes(desktop_hello));
  if (!step) co_return failed(kBadPairingMessage);
  const bool message2_sent = co_await send_frame(socket, std::move(step->message));
  if (!message2_sent) co_return failed(kConnectionLost);

  const auto message3 = co_await recv_frame(socket, wait);
  if (!message3) co_return failed(kDeviceStoppedResponding);
  auto finished = crypto::finish_pairing_handshake(std::move(step->handshake), *message3);
  if (!finished) co_return failed(kWrongCode);
  const auto device_hello = read_device_hello(finished->payload);
  if (!device_hello) co_return failed(kBadDeviceHello);

  // The save waits for the disk; this thread serves other connections.
  auto add = [&store, key = finished->device_key, name = device_hello->name] { return store.add_device(key, name); };
  auto device = co_await run_blocking(blocking, std::move(add));
  if (!device) {
    logger()->warn("saving paired device: {}", device.error().message);
    co_return failed(kCouldNotSave);
  }
  const bool acknowledged = co_await send_pair_ack(socket, finished->channel, device->id);
  if (!acknowledged) co_return failed(kConnectionLost);
  co_return std::move(*device);
}

}  // namespace

asio::awaitable<void> run_pairing_session(std::shared_ptr<Tarn> tarn, Socket socket, BlockingExecutor blocking) {
  // Silence, a text frame or a closed connection does not use up the code.
  const auto first = co_await recv_frame(socket, tarn->timings.frame_wait);
  if (!first) {
    co_await close_socket(std::move(socket), CloseCode::Policy, std::string(kNoPairingMessage));
    co_return;
  }
  const auto code = tarn->pairing.take_code();
  if (!code) {
    log::write_limited(logger(), spdlog::level::info, tarn->refused_pairing_log,
                       "pairing attempt with no code showing");
    co_await close_socket(std::move(socket), CloseCode::Policy, std::string(kNoCodeShowing));
    co_return;
  }

  Outcome outcome = co_await run_attempt(*tarn, socket, blocking, *code, *first);
  CloseCode close_code = CloseCode::Normal;
  std::string close_reason;
  if (const Device* device = std::get_if<Device>(&outcome)) {
    logger()->info("paired device {} ({})", device->name, device->id);
    close_reason = kPairedReason;
  } else {
    close_reason = std::get<std::string>(outcome);
    logger()->info("pairing failed: {}", close_reason);
    close_code = CloseCode::Policy;
  }
  tarn->pairing.finish(std::move(outcome));
  co_await close_socket(std::move(socket), close_code, std::move(close_reason));
}

}  // namespace tarn::server
