// One Noise handshake (25519, ChaChaPoly, BLAKE2s) run from its pattern's
// token lists, in either role. A handshake is failed for good after its first
// error and gives no output afterwards.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "crypto/bytes.hpp"
#include "crypto/cipher_state.hpp"
#include "crypto/error.hpp"
#include "crypto/identity.hpp"
#include "crypto/primitives.hpp"
#include "crypto/symmetric_state.hpp"

namespace tarn::crypto {

// The Noise maximum message length.
inline constexpr std::size_t kMaxNoiseMessage = 65'535;

enum class Token : std::uint8_t { E, S, EE, ES, SE, SS, Psk };

struct HandshakePattern {
  std::string_view name;
  // "<- s": the initiator knows the responder's static key before message 1.
  bool responder_static_known;
  std::span<const std::span<const Token>> messages;
};

extern const HandshakePattern kPatternNK;
extern const HandshakePattern kPatternIK;
extern const HandshakePattern kPatternXXpsk3;

// "Noise_{pattern}_25519_ChaChaPoly_BLAKE2s".
std::string protocol_name(const HandshakePattern& pattern);

enum class Role { Initiator, Responder };

struct HandshakeConfig {
  const HandshakePattern* pattern = nullptr;
  Role role = Role::Responder;
  Bytes prologue;
  std::optional<KeyPair> local_static;
  // The peer's static key, when the pattern lets it be known in advance.
  std::optional<PublicKey> remote_static;
  std::optional<SecretKey> psk;
  // Fixed ephemeral private key (tests); otherwise a fresh one is drawn.
  std::optional<SecretKey> ephemeral;
};

// The two transport ciphers of a finished handshake, seen from one side.
struct TransportCiphers {
  CipherState send;
  CipherState receive;
};

class HandshakeState {
 public:
  static CryptoResult<HandshakeState> create(HandshakeConfig config);

  // The next outgoing message, carrying `payload`.
  CryptoResult<Bytes> write_message(ByteView payload);
  // Processes the next incoming message; returns its payload.
  CryptoResult<Bytes> read_message(ByteView message);

  const HandshakePattern& pattern() const { return *config_.pattern; }
  bool is_finished() const { return next_message_ == config_.pattern->messages.size(); }
  bool is_failed() const { return failed_; }
  // Whether the next message is ours to write.
  bool is_my_turn() const;
  const std::optional<PublicKey>& remote_static() const { return config_.remote_static; }
  const Digest& handshake_hash() const { return symmetric_.handshake_hash(); }

  // The transport ciphers; only for a finished, unfailed handshake.
  CryptoResult<TransportCiphers> split() const;

 private:
  explicit HandshakeState(HandshakeConfig config);

  CryptoResult<void> write_tokens(ByteView payload, Bytes& out);
  CryptoResult<void> read_tokens(ByteView message, Bytes& payload);
  CryptoResult<void> mix_dh(Token token);
  CryptoResult<void> check_step(bool writing) const;
  bool uses_psk() const;

  HandshakeConfig config_;
  SymmetricState symmetric_;
  std::optional<KeyPair> local_ephemeral_;
  std::optional<PublicKey> remote_ephemeral_;
  std::size_t next_message_ = 0;
  bool failed_ = false;
};

}  // namespace tarn::crypto
