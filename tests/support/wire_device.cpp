// The wire device: pairing and sessions over a real WebSocket.
#include "support/wire_device.hpp"

#include <stdexcept>
#include <utility>
#include <vector>

#include "crypto/primitives.hpp"
#include "support/test_device.hpp"

namespace tarn::testing {
namespace {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

std::string text_of(const crypto::Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// What is left of `limit` counted from `start`, never negative.
std::chrono::milliseconds remaining(Clock::time_point start, std::chrono::milliseconds limit) {
  const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  // With a limit of 5000 ms, 1200 ms spent leaves 3800 ms, and 5000 ms or more leaves 0 rather
  // than a negative wait.
  return spent >= limit ? 0ms : limit - spent;
}

// The next binary message of a handshake, or none with `ending` set to
// what came instead.
asio::awaitable<std::optional<crypto::Bytes>> next_binary(WsClient& socket, std::chrono::milliseconds limit,
                                                          std::string& ending) {
  // next_message skips pings and pongs, so these never count as the wrong item. `ending` is left
  // untouched when a binary message arrives.
  WsItem item = co_await socket.next_message(limit);
  if (item.kind == WsItem::Kind::Binary) co_return item.bytes();
  ending = describe_ending(item);
  co_return std::nullopt;
}

// The PairAck's frames, read through the pairing's channel.
asio::awaitable<void> read_ack(WsClient& socket, crypto::NoiseChannel& channel, crypto::Bytes first_frame,
                               std::chrono::milliseconds limit, PairOutcome& outcome) {
  std::optional<crypto::Bytes> frame = std::move(first_frame);
  while (frame) {
    // There are three results: an error ends the reading, a value is the whole PairAck, and an
    // empty value means that more chunks follow, so the loop fetches another frame.
    auto opened = channel.decrypt_frame(*frame);
    if (!opened) {
      outcome.failure = "PairAck: " + opened.error().to_string();
      co_return;
    }
    if (*opened) {
      auto ack = json::parse(text_of(**opened));
      if (!ack) {
        outcome.failure = "PairAck: " + ack.error().reason;
        co_return;
      }
      outcome.ack = std::move(*ack);
      // The PairAck is stored first, then one more item is awaited with a fresh `limit`, so that
      // `ending` tells how the connection closed. A timeout here does not undo the PairAck.
      WsItem last = co_await socket.next_message(limit);
      outcome.ending = describe_ending(last);
      co_return;
    }
    frame = co_await next_binary(socket, limit, outcome.ending);
  }
}

}  // namespace

std::string describe_ending(const WsItem& item) {
  switch (item.kind) {
    case WsItem::Kind::Close:
      if (!item.close_code) return "close without status";
      // The reason is appended even when it is empty, so a bare code 1000 reads "close 1000 " with
      // a trailing space.
      return "close " + std::to_string(*item.close_code) + " " + item.data;
    case WsItem::Kind::Ended:
      return "ended";
    case WsItem::Kind::Timeout:
      return "timeout";
    case WsItem::Kind::Text:
      return "text frame";
    case WsItem::Kind::Ping:
      return "ping";
    case WsItem::Kind::Pong:
      return "pong";
    case WsItem::Kind::Binary:
      return "binary frame of " + std::to_string(item.data.size()) + " bytes";
  }
  return "?";
}

std::string PairOutcome::device_id() const {
  // The order matters: each test makes the next one valid, from a present PairAck to an object, a
  // key and at last a string.
  if (!ack || !ack->is_object() || !ack->contains("device_id") || !(*ack)["device_id"].is_string()) return {};
  return (*ack)["device_id"].get<std::string>();
}

asio::awaitable<PairOutcome> pair_device(std::uint16_t port, std::string code, std::string name,
                                         std::chrono::milliseconds limit) {
  PairOutcome outcome;
  // Set before the connection is tried, so even a failed attempt reports its key. After a pairing,
  // the same key is what open_session needs.
  outcome.device_key = new_device_key();
  auto [upgrade, connected] = co_await WsClient::connect(port, "/pair");
  if (!connected) {
    outcome.failure = "upgrade: " + upgrade.error;
    co_return outcome;
  }
  WsClient& socket = *connected;
  DevicePairing pairing(code, outcome.device_key);

  co_await socket.send_binary(pairing.spake_message());
  auto spake_reply = co_await next_binary(socket, limit, outcome.ending);
  // `failure` stays empty here because the device did not give up: `ending` already holds what
  // came instead, and spake_answered stays false. Returning also destroys the client, which drops
  // the connection.
  if (!spake_reply) co_return outcome;
  outcome.spake_answered = true;
  auto message1 = pairing.write_message1(*spake_reply);
  if (!message1) {
    outcome.failure = "SPAKE2: " + message1.error().to_string();
    co_return outcome;
  }

  co_await socket.send_binary(std::move(*message1));
  auto message2 = co_await next_binary(socket, limit, outcome.ending);
  if (!message2) co_return outcome;
  auto hello = pairing.read_message2(*message2);
  if (!hello) {
    outcome.failure = "XX message 2: " + hello.error().to_string();
    co_return outcome;
  }
  auto desktop_hello = json::parse(text_of(*hello));
  // A hello that decrypts but is not JSON does not stop the pairing. desktop_hello just stays
  // empty, and the test can check it.
  if (desktop_hello) outcome.desktop_hello = std::move(*desktop_hello);
  outcome.desktop_key = pairing.desktop_key();

  json::Value device_hello = json::Value::object();
  device_hello["name"] = std::move(name);
  // The dumped string is a temporary that lives until the end of this statement, long enough for
  // the view passed to write_message3.
  auto message3 = pairing.write_message3(crypto::as_bytes(json::dump(device_hello)));
  if (!message3) {
    outcome.failure = "XX message 3: " + message3.error().to_string();
    co_return outcome;
  }
  co_await socket.send_binary(std::move(*message3));
  auto channel = pairing.channel();
  if (!channel) {
    outcome.failure = "channel: " + channel.error().to_string();
    co_return outcome;
  }
  // A missing first frame means that the desktop ended the pairing after message 3. The PairAck
  // then stays empty and `ending` holds the close code and reason, if there were any.
  auto first_ack_frame = co_await next_binary(socket, limit, outcome.ending);
  if (!first_ack_frame) co_return outcome;
  co_await read_ack(socket, *channel, std::move(*first_ack_frame), limit, outcome);
  co_return outcome;
}

std::string SessionEvent::to_string() const { return message ? json::dump(*message) : ending; }

// Splits the two directions. The sending cipher is kept bare so that seal can put any flag into a
// frame, while the receiving one goes into a NoiseChannel, which checks frames and joins their
// chunks.
WireSession::WireSession(WsClient socket, crypto::TransportCiphers ciphers)
    : socket_(std::move(socket)),
      send_(std::move(ciphers.send)),
      receive_(crypto::TransportCiphers{crypto::CipherState{}, std::move(ciphers.receive)}) {}

asio::awaitable<SessionEvent> WireSession::next_message(std::chrono::milliseconds limit, bool keep_heartbeats) {
  // One starting point serves the whole call, so chunks and skipped heartbeats do not renew the
  // limit. With 5000 ms and heartbeats at 2000 and 4000 ms, the third wait gets 1000 ms.
  const auto start = Clock::now();
  for (;;) {
    SessionEvent event;
    auto frame = co_await next_binary(socket_, remaining(start, limit), event.ending);
    if (!frame) co_return event;
    auto opened = receive_.decrypt_frame(*frame);
    if (!opened) co_return SessionEvent{std::nullopt, "undecryptable: " + opened.error().to_string()};
    if (!*opened) continue;  // more chunks of this message follow
    const std::string text = text_of(**opened);
    auto message = json::parse(text);
    if (!message) co_return SessionEvent{std::nullopt, "not JSON: " + text};
    // The object test comes first because value() looks up a key, which an array or a plain string
    // does not have.
    const bool heartbeat = message->is_object() && message->value("type", "") == "heartbeat";
    if (heartbeat && !keep_heartbeats) continue;
    event.message = std::move(*message);
    co_return event;
  }
}

asio::awaitable<bool> WireSession::command(std::uint64_t id, json::Value cmd) {
  json::Value message = json::Value::object();
  message["type"] = "command";
  message["id"] = id;
  message["cmd"] = std::move(cmd);
  // A named string in this coroutine's frame, because send_message takes only a view and suspends
  // while it still reads from it.
  const std::string text = json::dump(message);
  co_return co_await send_message(text);
}

asio::awaitable<bool> WireSession::send_message(std::string_view text) {
  // The text is viewed, not copied, so the caller must keep it alive until the coroutine has
  // finished.
  const crypto::ByteView message = crypto::as_bytes(text);
  // An empty message is one empty last chunk.
  std::size_t offset = 0;
  do {
    // Flag 1 announces more chunks and 0 marks the last. A message of 2 * kMaxChunk + 10 bytes
    // goes out as two full chunks with flag 1 and one of 10 bytes with flag 0. Exactly 2 *
    // kMaxChunk bytes give two frames, with no empty one after them.
    const std::size_t size = std::min(crypto::kMaxChunk, message.size() - offset);
    const bool last = offset + size == message.size();
    crypto::Bytes frame = seal(last ? 0 : 1, message.subspan(offset, size));
    const bool sent = co_await socket_.send_binary(std::move(frame));
    // Stops at the first failed write, so the desktop may already hold the earlier chunks of an
    // incomplete message.
    if (!sent) co_return false;
    offset += size;
  } while (offset < message.size());
  co_return true;
}

asio::awaitable<bool> WireSession::send_text(std::string text) { co_return co_await socket_.send_text(std::move(text)); }

asio::awaitable<bool> WireSession::send_corrupted_frame(std::string_view text) {
  crypto::Bytes frame = seal(0, crypto::as_bytes(text));
  // Flipped after sealing, so the authentication tag no longer matches. The index is valid even
  // for an empty text, since a frame holds at least the flag byte and the tag.
  frame[frame.size() / 2] ^= 0x01;
  co_return co_await socket_.send_binary(std::move(frame));
}

asio::awaitable<bool> WireSession::send_chunk(std::uint8_t flag, std::string_view chunk) {
  crypto::Bytes frame = seal(flag, crypto::as_bytes(chunk));
  co_return co_await socket_.send_binary(std::move(frame));
}

// Encrypts the flag byte and the chunk as one plaintext with no associated data, so a chunk of 10
// bytes gives a frame of 11 bytes plus the tag. It neither checks the flag nor splits the chunk. A
// cipher error is thrown, because the bool of the send methods reports only the socket's result.
crypto::Bytes WireSession::seal(std::uint8_t flag, crypto::ByteView chunk) {
  crypto::Bytes frame(chunk.size() + 1 + crypto::kTagSize);
  const crypto::ByteView flag_byte(&flag, 1);
  auto sealed = send_.seal({}, {flag_byte, chunk}, frame);
  if (!sealed) throw std::runtime_error("wire device: " + sealed.error().to_string());
  return frame;
}

asio::awaitable<SessionOpening> open_session(std::uint16_t port, const crypto::KeyPair& device_key,
                                             const crypto::PublicKey& desktop_key, std::chrono::milliseconds limit) {
  SessionOpening opening;
  auto [upgrade, connected] = co_await WsClient::connect(port, "/ws");
  if (!connected) {
    opening.failure = "upgrade: " + upgrade.error;
    co_return opening;
  }
  DeviceSession handshake(device_key, desktop_key);
  co_await connected->send_binary(handshake.message1());
  auto message2 = co_await next_binary(*connected, limit, opening.ending);
  if (!message2) co_return opening;
  // Set before the message is read, so a test can tell a desktop that never answered from an
  // answer the device could not open.
  opening.message2 = true;
  auto ciphers = handshake.read_message2_ciphers(*message2);
  if (!ciphers) {
    opening.failure = "IK message 2: " + ciphers.error().to_string();
    co_return opening;
  }
  // The socket moves into the session here. On the earlier returns it stays in `connected`, whose
  // destruction drops the connection.
  opening.session.emplace(std::move(*connected), std::move(*ciphers));
  co_return opening;
}

}  // namespace tarn::testing
