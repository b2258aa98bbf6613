// The desktop's responder handshakes against the test device: a full pairing,
// sessions, the relay proof, and refusals of bad messages.
#include "crypto/handshakes.hpp"

#include <gtest/gtest.h>

#include "crypto/hex.hpp"
#include "support/test_device.hpp"

namespace tarn::crypto {
namespace {

using tarn::testing::DevicePairing;
using tarn::testing::DeviceSession;
using tarn::testing::new_device_key;
using tarn::testing::RelayProbe;

// Plays the desktop's responder functions against a test device that starts each handshake. A
// pairing goes from the device's SPAKE message through begin, continue and finish, a session
// through accept and complete, and both end in a channel whose frames the other side must read.
// The handshake state is moved from step to step, so the calls have one order and a state that was
// handed on is not used again. These two hello texts are the payloads of pairing messages 2 and 3,
// and the tests expect them back byte for byte.
const ByteView kDesktopHello = as_bytes(R"({"desktop_id":"0123456789abcdef","name":"DESK","protocol":1})");
const ByteView kDeviceHello = as_bytes(R"({"name":"Phone"})");

struct Desktop {
  KeyPair keypair = *generate_keypair();
};

// Runs the pairing up to XX message 3, with the codes each side uses.
struct PairingRun {
  DevicePairing device;
  // Empty until message 2 has been read, then holds the desktop's state waiting for message 3.
  std::optional<HandshakeState> desktop;
  Bytes message3;
};

// The two codes are separate so that a test can make them differ. The expectations in here hold
// even then: the tag on message 1 does not depend on the code, and a mismatch only shows once
// message 3 is opened.
PairingRun pair_up_to_message3(const Desktop& desktop, std::string_view desktop_code, std::string_view device_code,
                               const KeyPair& device_key) {
  PairingRun run{DevicePairing(device_code, device_key), std::nullopt, {}};
  auto begun = begin_pairing_handshake(desktop_code, desktop.keypair, run.device.spake_message());
  EXPECT_TRUE(begun) << begun.error().to_string();
  // One side byte and 32 bytes after it; the desktop's side is 'B', so a message marked 'B' is
  // refused when it comes from the device.
  EXPECT_EQ(begun->spake_message.size(), 33u);
  EXPECT_EQ(begun->spake_message[0], 'B');
  const auto message1 = run.device.write_message1(begun->spake_message);
  EXPECT_TRUE(message1);
  // Moves the state out of begun; only its other members may be read from here on.
  auto continued = continue_pairing_handshake(std::move(begun->handshake), *message1, kDesktopHello);
  EXPECT_TRUE(continued) << continued.error().to_string();
  const auto hello = run.device.read_message2(continued->message);
  EXPECT_TRUE(hello) << hello.error().to_string();
  EXPECT_EQ(*hello, Bytes(kDesktopHello.begin(), kDesktopHello.end()));
  // The device can write message 3 only after reading message 2, since the handshake messages
  // alternate.
  run.message3 = *run.device.write_message3(kDeviceHello);
  run.desktop = std::move(continued->handshake);
  return run;
}

std::string text_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(PairingHandshake, RightCodePairsAndOpensTheChannel) {
  const Desktop desktop;
  const KeyPair device_key = new_device_key();
  PairingRun run = pair_up_to_message3(desktop, "305172", "305172", device_key);
  // The device was never given this key; it learned it from message 2.
  EXPECT_EQ(run.device.desktop_key(), desktop.keypair.public_key);

  auto finished = finish_pairing_handshake(std::move(*run.desktop), run.message3);
  ASSERT_TRUE(finished) << finished.error().to_string();
  EXPECT_EQ(finished->payload, Bytes(kDeviceHello.begin(), kDeviceHello.end()));
  EXPECT_EQ(finished->device_key, device_key.public_key);

  auto device_channel = run.device.channel();
  ASSERT_TRUE(device_channel);
  const auto ack = finished->channel.encrypt_message(as_bytes(R"({"device_id":"00aa"})"));
  ASSERT_TRUE(ack);
  // A short message fits one chunk, so front() below is the whole message.
  ASSERT_EQ(ack->size(), 1u);
  // Two layers are unwrapped: the result of the decryption, then the optional message, which is
  // empty while more chunks are due.
  EXPECT_EQ(text_of(**device_channel->decrypt_frame(ack->front())), R"({"device_id":"00aa"})");
  // The reply uses the other direction, which has its own key, so both halves of the split are
  // checked.
  const auto reply = device_channel->encrypt_message(as_bytes("hi"));
  EXPECT_EQ(text_of(**finished->channel.decrypt_frame(reply->front())), "hi");
}

TEST(PairingHandshake, WrongCodeFailsAtMessage3) {
  const Desktop desktop;
  PairingRun run = pair_up_to_message3(desktop, "305172", "305173", new_device_key());
  const auto finished = finish_pairing_handshake(std::move(*run.desktop), run.message3);
  ASSERT_FALSE(finished);
  // The error is of kind Noise, not a pairing error: the SPAKE exchange ends normally with
  // differing codes and merely gives each side another secret, which then fails a tag.
  EXPECT_EQ(finished.error().kind(), CryptoError::Kind::Noise);
  EXPECT_EQ(finished.error().to_string(), "noise: decryption failed");
}

TEST(PairingHandshake, BadSpakeMessagesSendNothing) {
  const Desktop desktop;
  DevicePairing device("123456", new_device_key());
  Bytes wrong_side = device.spake_message();
  wrong_side[0] = 'B';
  // The first case is the 33-byte message less one byte. It takes its iterators from two calls of
  // spake_message(), which needs both calls to refer to the same stored bytes. The 20-byte case
  // shows that a correct side byte does not make up for a wrong length.
  const std::pair<Bytes, const char*> cases[] = {
      {Bytes(device.spake_message().begin(), device.spake_message().end() - 1), "pairing: WrongLength"},
      {Bytes(20, 'A'), "pairing: WrongLength"},
      {wrong_side, "pairing: BadSide"},
  };
  for (const auto& [message, text] : cases) {
    const auto begun = begin_pairing_handshake("123456", desktop.keypair, message);
    ASSERT_FALSE(begun);
    EXPECT_EQ(begun.error().to_string(), text);
  }
}

TEST(PairingHandshake, MalformedMessage1FailsAndTheHandshakeStaysFailed) {
  const Desktop desktop;
  DevicePairing device("123456", new_device_key());
  auto begun = begin_pairing_handshake("123456", desktop.keypair, device.spake_message());
  ASSERT_TRUE(begun);
  // Message 1 carries a key and, as the psk is mixed with it, a tag.
  auto continued = continue_pairing_handshake(std::move(begun->handshake), Bytes(32, 7), kDesktopHello);
  ASSERT_FALSE(continued);
  // The 32 bytes are enough for the key but not for the 16-byte tag behind it; message 1 needs at
  // least 48.
  EXPECT_EQ(continued.error().to_string(), "noise: message too short");

  auto again = begin_pairing_handshake("123456", desktop.keypair, device.spake_message());
  HandshakeState handshake = std::move(again->handshake);
  // One byte short of even the ephemeral key, so the read stops before any decryption.
  EXPECT_EQ(handshake.read_message(Bytes(31, 1)).error().to_string(), "noise: message too short");
  EXPECT_TRUE(handshake.is_failed());
  // A failed handshake gives nothing more, not even for a good message.
  const auto message1 = device.write_message1(again->spake_message);
  EXPECT_EQ(handshake.read_message(*message1).error().to_string(), "noise: handshake already failed");
  // Writing is refused as well as reading, so a failed state cannot be used to produce a message
  // either.
  EXPECT_EQ(handshake.write_message({}).error().to_string(), "noise: handshake already failed");
}

TEST(SessionHandshake, PairedDeviceOpensASession) {
  const Desktop desktop;
  const KeyPair device_key = new_device_key();
  // The payload in message 1 does not stand in the way of acceptance, and this test expects
  // nothing back from it.
  DeviceSession device(device_key, desktop.keypair.public_key, as_bytes("ignored"));
  auto accepted = accept_session_handshake(desktop.keypair, device.message1());
  ASSERT_TRUE(accepted) << accepted.error().to_string();
  // The device key is known after accept and before complete writes message 2, so a caller can
  // look the device up before answering.
  EXPECT_EQ(accepted->device_key, device_key.public_key);
  auto completed = complete_session_handshake(std::move(accepted->handshake));
  ASSERT_TRUE(completed);
  // An ephemeral key of 32 bytes and the 16-byte tag of an empty payload.
  EXPECT_EQ(completed->message.size(), 48u);
  auto device_channel = device.read_message2(completed->message);
  ASSERT_TRUE(device_channel) << device_channel.error().to_string();
  const auto frames = device_channel->encrypt_message(as_bytes(R"({"type":"command"})"));
  EXPECT_EQ(text_of(**completed->channel.decrypt_frame(frames->front())), R"({"type":"command"})");
}

TEST(SessionHandshake, RefusesMessagesNotMadeForThisDesktop) {
  const Desktop desktop;
  const KeyPair device_key = new_device_key();
  const KeyPair other_desktop = *generate_keypair();
  DeviceSession for_other(device_key, other_desktop.public_key);

  // Same keys, another prologue.
  HandshakeConfig config = initiator_config(kPatternIK, device_key);
  // The prologue is hashed into the handshake but not sent, so this message has the usual shape
  // and length and fails only at a tag.
  config.prologue = Bytes{'t', 'a', 'r', 'n', '/', '2'};
  config.remote_static = desktop.keypair.public_key;
  auto other_prologue = HandshakeState::create(std::move(config));
  const Bytes other_prologue_message = *other_prologue->write_message({});

  DeviceSession good(device_key, desktop.keypair.public_key, as_bytes("proof"));
  Bytes altered_payload_tag = good.message1();
  // The last byte belongs to the payload's tag, which ends the message.
  altered_payload_tag.back() ^= 0x80;
  Bytes altered_static = good.message1();
  // Message 1 is the ephemeral key in bytes 0 to 31, then the encrypted static key with its tag in
  // bytes 32 to 79, then the payload. Byte 40 therefore lies in the encrypted static key.
  altered_static[40] ^= 0x01;

  // The short case keeps 79 bytes, one less than the ephemeral and encrypted static key take
  // together. The long one is a byte over the Noise limit of 65,535.
  const std::pair<const char*, Bytes> cases[] = {
      {"made for another desktop key", for_other.message1()},
      {"another prologue", other_prologue_message},
      {"payload tag altered", altered_payload_tag},
      {"static key altered", altered_static},
      {"empty", Bytes{}},
      {"short", Bytes(good.message1().begin(), good.message1().begin() + 79)},
      {"too long", Bytes(65'536, 0x42)},
  };
  for (const auto& [name, message] : cases) {
    const auto accepted = accept_session_handshake(desktop.keypair, message);
    ASSERT_FALSE(accepted) << name;
    // Only the kind is compared, because length errors and tag errors have different texts.
    EXPECT_EQ(accepted.error().kind(), CryptoError::Kind::Noise) << name;
  }
}

TEST(SessionHandshake, RefusesLowOrderEphemeralKeys) {
  const Desktop desktop;
  DeviceSession good(new_device_key(), desktop.keypair.public_key);
  // Zero and one are points of low order: X25519 with them is all zeros.
  for (const std::uint8_t first_byte : {0, 1}) {
    Bytes message = good.message1();
    std::fill_n(message.begin(), 32, 0);
    // X25519 reads keys little-endian, so setting the first of 32 zero bytes gives the numbers 0
    // and 1.
    message[0] = first_byte;
    const auto accepted = accept_session_handshake(desktop.keypair, message);
    ASSERT_FALSE(accepted);
    // This text, and not "decryption failed", shows that the key exchange itself refuses the point
    // before a tag is checked.
    EXPECT_EQ(accepted.error().to_string(), "noise: invalid public key");
  }
}

TEST(SessionHandshake, CompleteRefusesAHandshakeOfAnotherKind) {
  const Desktop desktop;
  DevicePairing device("123456", new_device_key());
  auto begun = begin_pairing_handshake("123456", desktop.keypair, device.spake_message());
  // This state is a pairing responder still waiting for message 1, not a session that has read its
  // first message.
  const auto completed = complete_session_handshake(std::move(begun->handshake));
  ASSERT_FALSE(completed);
  EXPECT_EQ(completed.error().to_string(), "noise: wrong handshake");
}

TEST(RelayHandshake, AnswerEchoesTheChallenge) {
  const Desktop desktop;
  // The zero byte in the middle would cut the challenge short if it were handled as a C string.
  const Bytes challenge = {'n', 'o', 'n', 'c', 'e', 0, 1, 2};
  RelayProbe relay(desktop.keypair.public_key, challenge);
  // The challenge travels encrypted to the desktop's public key, so returning it proves possession
  // of the secret key.
  const auto answer = answer_relay_challenge(desktop.keypair, relay.message1());
  ASSERT_TRUE(answer) << answer.error().to_string();
  const auto echoed = relay.read_message2(*answer);
  ASSERT_TRUE(echoed) << echoed.error().to_string();
  EXPECT_EQ(*echoed, challenge);

  // A probe made for another key cannot be answered.
  RelayProbe other(generate_keypair()->public_key, challenge);
  EXPECT_FALSE(answer_relay_challenge(desktop.keypair, other.message1()));
}

}  // namespace
}  // namespace tarn::crypto
