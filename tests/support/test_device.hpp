// A device's side of the desktop's handshakes, built on the same primitives:
// SPAKE2 side A then the XXpsk3 initiator for pairing, the IK initiator for
// sessions and the NK initiator the relay uses to check the desktop's key.
#pragma once

#include <optional>
#include <string_view>

#include "crypto/handshakes.hpp"
#include "crypto/spake2.hpp"

namespace tarn::testing {

// One pairing attempt, step by step as the device speaks it.
class DevicePairing {
 public:
  // Starts SPAKE2 with the code the user typed.
  DevicePairing(std::string_view code, crypto::KeyPair device_key);

  // Wire message 1: "A" and the device's blinded point.
  const crypto::Bytes& spake_message() const { return spake_->message(); }
  // Takes the desktop's SPAKE2 message and writes XX message 1.
  crypto::CryptoResult<crypto::Bytes> write_message1(crypto::ByteView desktop_spake_message);
  // Reads XX message 2; returns the desktop's hello.
  crypto::CryptoResult<crypto::Bytes> read_message2(crypto::ByteView message2);
  // Writes XX message 3 carrying the device's hello.
  crypto::CryptoResult<crypto::Bytes> write_message3(crypto::ByteView payload);
  // The channel after message 3.
  crypto::CryptoResult<crypto::NoiseChannel> channel() const;
  // The desktop's static key, learnt from message 2.
  std::optional<crypto::PublicKey> desktop_key() const;

 private:
  crypto::KeyPair device_key_;
  std::optional<crypto::Spake2> spake_;
  std::optional<crypto::HandshakeState> handshake_;
};

// A device opening a session: IK message 1 at construction, then the
// desktop's answer.
class DeviceSession {
 public:
  DeviceSession(const crypto::KeyPair& device_key, const crypto::PublicKey& desktop_key,
                crypto::ByteView payload = {});

  const crypto::Bytes& message1() const { return message1_; }
  crypto::CryptoResult<crypto::NoiseChannel> read_message2(crypto::ByteView message2);
  // The same, as the two transport ciphers, for a device that frames its
  // own messages (and may frame them wrongly).
  crypto::CryptoResult<crypto::TransportCiphers> read_message2_ciphers(crypto::ByteView message2);

 private:
  std::optional<crypto::HandshakeState> handshake_;
  crypto::Bytes message1_;
};

// The relay's proof request: NK message 1 carrying the challenge, then the
// desktop's answer read back to the payload it carries.
class RelayProbe {
 public:
  RelayProbe(const crypto::PublicKey& desktop_key, crypto::ByteView challenge);

  const crypto::Bytes& message1() const { return message1_; }
  crypto::CryptoResult<crypto::Bytes> read_message2(crypto::ByteView message2);

 private:
  std::optional<crypto::HandshakeState> handshake_;
  crypto::Bytes message1_;
};

// A fresh device key pair; aborts the test on failure.
crypto::KeyPair new_device_key();

}  // namespace tarn::testing
