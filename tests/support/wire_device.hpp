// A device on the wire for end-to-end tests: it pairs over "/pair" and holds
// sessions over "/ws" of a running device server through a real WebSocket,
// speaking the handshakes of test_device.hpp and framing its own channel
// messages, so that it can also send what no honest device sends. Everything
// runs as coroutines on the executor of the test's own io_context.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "common/json.hpp"
#include "crypto/cipher_state.hpp"
#include "crypto/identity.hpp"
#include "crypto/noise_channel.hpp"
#include "support/ws_client.hpp"

namespace tarn::testing {

using namespace std::chrono_literals;

// What the server sent where a handshake item was due, as one line:
// "close 1008 wrong code", "close without status", "ended", "timeout",
// "text frame" or "ping".
std::string describe_ending(const WsItem& item);

// One pairing attempt as the device lived it. The exchange stops at the
// first item that is not the one due; `ending` says what came instead (or,
// after the PairAck, what closed the connection).
struct PairOutcome {
  crypto::KeyPair device_key;
  bool spake_answered = false;
  std::optional<json::Value> desktop_hello;  // the payload of XX message 2
  std::optional<crypto::PublicKey> desktop_key;
  std::optional<json::Value> ack;  // the PairAck
  std::string ending;
  // Where the device itself gave up (a refused upgrade, a message it could
  // not read); empty when it never did.
  std::string failure;

  // The PairAck's "device_id", or empty.
  std::string device_id() const;
};

// Pairs with `code`, announcing `name`, with a fresh device key. Each wait
// for the desktop is bounded by `limit`.
boost::asio::awaitable<PairOutcome> pair_device(std::uint16_t port, std::string code, std::string name,
                                                std::chrono::milliseconds limit = 5s);

// The next thing a session brought: a ServerMsg, or the reason there was none.
struct SessionEvent {
  std::optional<json::Value> message;
  // Without a message: describe_ending's line, "undecryptable: {error}" or
  // "not JSON: {text}".
  std::string ending;

  // The message's compact JSON, or the ending.
  std::string to_string() const;
};

// A session whose handshake is done: the device's end of the channel.
class WireSession {
 public:
  WireSession(WsClient socket, crypto::TransportCiphers ciphers);
  WireSession(WireSession&&) noexcept = default;
  WireSession& operator=(WireSession&&) noexcept = default;

  // The next whole message, read across its chunk frames, within `limit`.
  // Heartbeats are skipped unless asked for.
  boost::asio::awaitable<SessionEvent> next_message(std::chrono::milliseconds limit = 5s,
                                                    bool keep_heartbeats = false);

  // {"type":"command","id":id,"cmd":cmd} through the channel.
  boost::asio::awaitable<bool> command(std::uint64_t id, json::Value cmd);
  // Any text through the channel, framed as an honest device frames it.
  boost::asio::awaitable<bool> send_message(std::string_view text);

  // Raw injection.
  // A WebSocket text frame, which no device may send after the handshake.
  boost::asio::awaitable<bool> send_text(std::string text);
  // A well-framed message whose ciphertext has one byte flipped.
  boost::asio::awaitable<bool> send_corrupted_frame(std::string_view text);
  // One frame whose plaintext is `flag` and `chunk`; flags other than 0 and
  // 1 are what the channel must refuse.
  boost::asio::awaitable<bool> send_chunk(std::uint8_t flag, std::string_view chunk);
  // Reads no more: pings go unanswered and the desktop's frames pile up.
  void go_silent() { socket_.go_silent(); }

  WsClient& socket() { return socket_; }

 private:
  crypto::Bytes seal(std::uint8_t flag, crypto::ByteView chunk);

  WsClient socket_;
  crypto::CipherState send_;
  crypto::NoiseChannel receive_;  // its sending half is never keyed nor used
};

// A session handshake's outcome: the open session once message 2 opened the
// channel, else how the connection ended.
struct SessionOpening {
  std::optional<WireSession> session;
  bool message2 = false;  // whether the desktop answered message 1 at all
  std::string ending;
  std::string failure;  // where the device itself gave up
};

// Opens "/ws" and proves `device_key` to the desktop holding `desktop_key`.
boost::asio::awaitable<SessionOpening> open_session(std::uint16_t port, const crypto::KeyPair& device_key,
                                                    const crypto::PublicKey& desktop_key,
                                                    std::chrono::milliseconds limit = 5s);

}  // namespace tarn::testing
