// The test device's handshakes.
#include "support/test_device.hpp"

#include <stdexcept>

#include "crypto/primitives.hpp"

namespace tarn::testing {
namespace {

using crypto::CryptoError;

// For steps a test expects to work: failure ends the test with an exception. The handshake methods
// below return their CryptoResult instead, so a test can examine a refusal.
template <class T>
T value_or_throw(crypto::CryptoResult<T> result) {
  if (!result) throw std::runtime_error("test device: " + result.error().to_string());
  return std::move(*result);
}

// The desktop's key is given for IK and NK, where the initiator must know it beforehand, and left
// out for XXpsk3, which learns it during the handshake. Only pairing passes a psk.
crypto::HandshakeState initiator(const crypto::HandshakePattern& pattern, const crypto::KeyPair& own,
                                 std::optional<crypto::PublicKey> desktop_key,
                                 std::optional<crypto::SecretKey> psk = std::nullopt) {
  crypto::HandshakeConfig config = crypto::initiator_config(pattern, own);
  config.remote_static = desktop_key;
  config.psk = std::move(psk);
  return value_or_throw(crypto::HandshakeState::create(std::move(config)));
}

}  // namespace

crypto::KeyPair new_device_key() { return value_or_throw(crypto::generate_keypair()); }

// The device is side A, with its own identity first. Both sides must use the same roles,
// identities and code to arrive at the same key.
DevicePairing::DevicePairing(std::string_view code, crypto::KeyPair device_key) : device_key_(std::move(device_key)) {
  crypto::SystemRandom random;
  spake_ = value_or_throw(crypto::Spake2::start(crypto::SpakeSide::A, crypto::as_bytes(code),
                                                crypto::as_bytes(crypto::kSpakeDeviceIdentity),
                                                crypto::as_bytes(crypto::kSpakeDesktopIdentity), random));
}

// Finishes SPAKE2 with the desktop's message and uses the resulting key as the handshake's psk.
// XXpsk3 mixes the psk in only at the third message, so a key that differs from the desktop's goes
// unnoticed until message 3 is read.
crypto::CryptoResult<crypto::Bytes> DevicePairing::write_message1(crypto::ByteView desktop_spake_message) {
  auto psk = spake_->finish(desktop_spake_message);
  if (!psk) return psk.error();
  handshake_ = initiator(crypto::kPatternXXpsk3, device_key_, std::nullopt, *psk);
  return handshake_->write_message({});
}

// The handshake exists only after write_message1() succeeds; until then this and the methods below
// return an error or, for desktop_key(), none.
crypto::CryptoResult<crypto::Bytes> DevicePairing::read_message2(crypto::ByteView message2) {
  if (!handshake_) return CryptoError::noise("no handshake");
  return handshake_->read_message(message2);
}

crypto::CryptoResult<crypto::Bytes> DevicePairing::write_message3(crypto::ByteView payload) {
  if (!handshake_) return CryptoError::noise("no handshake");
  return handshake_->write_message(payload);
}

// Noise splits into transport ciphers once the last message is done, so this belongs after
// write_message3().
crypto::CryptoResult<crypto::NoiseChannel> DevicePairing::channel() const {
  if (!handshake_) return CryptoError::noise("no handshake");
  auto ciphers = handshake_->split();
  if (!ciphers) return ciphers.error();
  return crypto::NoiseChannel(std::move(*ciphers));
}

// In XX the desktop sends its static key in message 2, so there is none to return before that is
// read.
std::optional<crypto::PublicKey> DevicePairing::desktop_key() const {
  return handshake_ ? handshake_->remote_static() : std::nullopt;
}

// message1_ is computed from handshake_. Members are initialized in the order of their
// declaration, so handshake_ must be declared first.
DeviceSession::DeviceSession(const crypto::KeyPair& device_key, const crypto::PublicKey& desktop_key,
                             crypto::ByteView payload)
    : handshake_(initiator(crypto::kPatternIK, device_key, desktop_key)),
      message1_(value_or_throw(handshake_->write_message(payload))) {}

crypto::CryptoResult<crypto::NoiseChannel> DeviceSession::read_message2(crypto::ByteView message2) {
  auto ciphers = read_message2_ciphers(message2);
  if (!ciphers) return ciphers.error();
  return crypto::NoiseChannel(std::move(*ciphers));
}

// IK ends with message 2, so the split follows directly. The payload of message 2 is dropped.
crypto::CryptoResult<crypto::TransportCiphers> DeviceSession::read_message2_ciphers(crypto::ByteView message2) {
  if (auto read = handshake_->read_message(message2); !read) return read.error();
  return handshake_->split();
}

// NK authenticates the responder alone: only a holder of the desktop's private key can read the
// challenge and answer it.
RelayProbe::RelayProbe(const crypto::PublicKey& desktop_key, crypto::ByteView challenge) {
  // The relay has no static key of its own in NK; an unused one fills the slot.
  handshake_ = initiator(crypto::kPatternNK, new_device_key(), desktop_key);
  message1_ = value_or_throw(handshake_->write_message(challenge));
}

// Returns the payload of the answer for the caller to compare with its challenge; no channel is
// made from this handshake.
crypto::CryptoResult<crypto::Bytes> RelayProbe::read_message2(crypto::ByteView message2) {
  return handshake_->read_message(message2);
}

}  // namespace tarn::testing
