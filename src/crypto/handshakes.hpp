// The desktop's three responder handshakes, all with the prologue "tarn/1"
// and the desktop's static key: pairing (SPAKE2, then Noise XXpsk3 keyed by
// its result), session (Noise IK) and relay proof (Noise NK). Callers pass
// received messages in and send the returned messages out; no sockets here.
#pragma once

#include <string_view>

#include "crypto/handshake_state.hpp"
#include "crypto/identity.hpp"
#include "crypto/noise_channel.hpp"

namespace tarn::crypto {

inline constexpr std::string_view kPrologue = "tarn/1";
inline constexpr std::string_view kSpakeDeviceIdentity = "tarn-device";
inline constexpr std::string_view kSpakeDesktopIdentity = "tarn-desktop";

struct PairingStart {
  HandshakeState handshake;
  Bytes spake_message;  // the desktop's 33-byte SPAKE2 message
};

struct HandshakeStep {
  HandshakeState handshake;
  Bytes message;
};

struct PairingFinish {
  Bytes payload;  // the device's hello
  NoiseChannel channel;
  PublicKey device_key;
};

struct SessionAccept {
  HandshakeState handshake;
  PublicKey device_key;
};

struct SessionComplete {
  NoiseChannel channel;
  Bytes message;
};

// SPAKE2 side B with the code as password; its key is the XXpsk3 psk.
CryptoResult<PairingStart> begin_pairing_handshake(std::string_view code, const KeyPair& keypair,
                                                   ByteView device_spake_message);
// Reads XX message 1, writes message 2 carrying `payload`.
CryptoResult<HandshakeStep> continue_pairing_handshake(HandshakeState handshake, ByteView message1,
                                                       ByteView payload);
// Reads XX message 3 (fails here with a wrong code).
CryptoResult<PairingFinish> finish_pairing_handshake(HandshakeState handshake, ByteView message3);

// Reads IK message 1, whose payload is authenticated and discarded; returns
// the static key the device proved.
CryptoResult<SessionAccept> accept_session_handshake(const KeyPair& keypair, ByteView message1);
// Writes IK message 2 (48 bytes); only for a device found in the store.
CryptoResult<SessionComplete> complete_session_handshake(HandshakeState handshake);

// Answers NK message 1 with message 2 echoing its payload.
CryptoResult<Bytes> answer_relay_challenge(const KeyPair& keypair, ByteView message1);

// The responder and initiator set-ups every handshake here starts from; the
// test device builds its initiator with the same.
HandshakeConfig responder_config(const HandshakePattern& pattern, const KeyPair& keypair);
HandshakeConfig initiator_config(const HandshakePattern& pattern, const KeyPair& keypair);

}  // namespace tarn::crypto
