// The three responder handshakes, each a short sequence over HandshakeState.
#include "crypto/handshakes.hpp"

#include "crypto/spake2.hpp"

namespace tarn::crypto {
namespace {

// Returns a failure instead of dereferencing an empty optional. Call it only after the read that
// delivers the peer's static key: message 1 in IK, message 3 in XXpsk3.
CryptoResult<PublicKey> take_remote_static(const HandshakeState& handshake) {
  if (!handshake.remote_static()) return CryptoError::protocol("no remote static key");
  return *handshake.remote_static();
}

// Compares addresses, not contents, so a copy of a pattern with the same tokens is refused. It
// runs before a resumed handshake touches a message, so a pairing state cannot continue as a
// session or the reverse.
CryptoResult<void> expect(const HandshakeState& handshake, const HandshakePattern& pattern) {
  if (&handshake.pattern() != &pattern) return CryptoError::noise("wrong handshake");
  return {};
}

}  // namespace

// The config keeps only a pointer to the pattern, which must outlive every handshake made from it.
// The remote static key, psk and ephemeral stay empty; an empty ephemeral means a fresh one is
// drawn.
HandshakeConfig responder_config(const HandshakePattern& pattern, const KeyPair& keypair) {
  HandshakeConfig config;
  config.pattern = &pattern;
  config.role = Role::Responder;
  const ByteView prologue = as_bytes(kPrologue);
  config.prologue.assign(prologue.begin(), prologue.end());
  config.local_static = keypair;
  return config;
}

// For NK and IK the caller must still set remote_static, since those initiators know the
// responder's key before message 1.
HandshakeConfig initiator_config(const HandshakePattern& pattern, const KeyPair& keypair) {
  HandshakeConfig config = responder_config(pattern, keypair);
  config.role = Role::Initiator;
  return config;
}

CryptoResult<PairingStart> begin_pairing_handshake(std::string_view code, const KeyPair& keypair,
                                                   ByteView device_spake_message) {
  SystemRandom random;
  auto spake = Spake2::start(SpakeSide::B, as_bytes(code), as_bytes(kSpakeDeviceIdentity),
                             as_bytes(kSpakeDesktopIdentity), random);
  if (!spake) return spake.error();
  // SPAKE2 has to finish first because its result becomes the psk. Two different codes give two
  // different keys without an error at this point.
  auto psk = spake->finish(device_spake_message);
  if (!psk) return psk.error();
  HandshakeConfig config = responder_config(kPatternXXpsk3, keypair);
  config.psk = *psk;
  auto handshake = HandshakeState::create(std::move(config));
  if (!handshake) return handshake.error();
  return PairingStart{std::move(*handshake), spake->message()};
}

// Takes the state by value and hands it back only on success, so a failed step returns nothing to
// continue from.
CryptoResult<HandshakeStep> continue_pairing_handshake(HandshakeState handshake, ByteView message1,
                                                       ByteView payload) {
  if (auto checked = expect(handshake, kPatternXXpsk3); !checked) return checked.error();
  // Only the outcome is checked; any payload in message 1 is dropped.
  if (auto read = handshake.read_message(message1); !read) return read.error();
  auto message2 = handshake.write_message(payload);
  if (!message2) return message2.error();
  return HandshakeStep{std::move(handshake), std::move(*message2)};
}

CryptoResult<PairingFinish> finish_pairing_handshake(HandshakeState handshake, ByteView message3) {
  if (auto checked = expect(handshake, kPatternXXpsk3); !checked) return checked.error();
  auto payload = handshake.read_message(message3);
  if (!payload) return payload.error();
  auto device_key = take_remote_static(handshake);
  if (!device_key) return device_key.error();
  // Message 3 is the last of the pattern, so the handshake is finished here and split can give the
  // transport ciphers.
  auto ciphers = handshake.split();
  if (!ciphers) return ciphers.error();
  return PairingFinish{std::move(*payload), NoiseChannel(std::move(*ciphers)), *device_key};
}

// Stops between the two IK messages so that the caller can look up the device key before anything
// is answered.
CryptoResult<SessionAccept> accept_session_handshake(const KeyPair& keypair, ByteView message1) {
  auto handshake = HandshakeState::create(responder_config(kPatternIK, keypair));
  if (!handshake) return handshake.error();
  if (auto read = handshake->read_message(message1); !read) return read.error();
  auto device_key = take_remote_static(*handshake);
  if (!device_key) return device_key.error();
  return SessionAccept{std::move(*handshake), *device_key};
}

CryptoResult<SessionComplete> complete_session_handshake(HandshakeState handshake) {
  if (auto checked = expect(handshake, kPatternIK); !checked) return checked.error();
  auto message2 = handshake.write_message({});
  if (!message2) return message2.error();
  // Splitting has to follow the write: until message 2 is produced the handshake is unfinished and
  // has no ciphers to give.
  auto ciphers = handshake.split();
  if (!ciphers) return ciphers.error();
  return SessionComplete{NoiseChannel(std::move(*ciphers)), std::move(*message2)};
}

// Message 1 is encrypted to the desktop's static key, so returning its payload proves possession
// of the private half. No channel follows; the handshake ends with this call.
CryptoResult<Bytes> answer_relay_challenge(const KeyPair& keypair, ByteView message1) {
  auto handshake = HandshakeState::create(responder_config(kPatternNK, keypair));
  if (!handshake) return handshake.error();
  auto challenge = handshake->read_message(message1);
  if (!challenge) return challenge.error();
  return handshake->write_message(*challenge);
}

}  // namespace tarn::crypto
