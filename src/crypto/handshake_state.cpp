// The handshake's token processing, as the Noise Protocol Framework defines
// WriteMessage and ReadMessage.
#include "crypto/handshake_state.hpp"

#include <algorithm>

namespace tarn::crypto {
namespace {

// Runs a Noise handshake from tables: a pattern lists its messages, a message its tokens, and
// write_message and read_message walk the entry at next_message_. create checks keys and seeds the
// hash, the two sides then alternate, and split hands over the transport ciphers at the end.
// Writing and reading must feed symmetric_ the same values in the same order, or the peers' keys
// diverge. A step that fails once begun sets failed_, which blocks the later ones.
constexpr Token kNk1[] = {Token::E, Token::ES};
constexpr Token kNk2[] = {Token::E, Token::EE};
constexpr std::span<const Token> kNkMessages[] = {kNk1, kNk2};

constexpr Token kIk1[] = {Token::E, Token::ES, Token::S, Token::SS};
constexpr Token kIk2[] = {Token::E, Token::EE, Token::SE};
constexpr std::span<const Token> kIkMessages[] = {kIk1, kIk2};

// Neither static key is known beforehand here: the responder's travels in the second message and
// the initiator's in the third, both after EE has set a key, so both go encrypted.
constexpr Token kXx1[] = {Token::E};
constexpr Token kXx2[] = {Token::E, Token::EE, Token::S, Token::ES};
constexpr Token kXx3[] = {Token::S, Token::SE, Token::Psk};
constexpr std::span<const Token> kXxMessages[] = {kXx1, kXx2, kXx3};

}  // namespace

const HandshakePattern kPatternNK{"NK", true, kNkMessages};
const HandshakePattern kPatternIK{"IK", true, kIkMessages};
const HandshakePattern kPatternXXpsk3{"XXpsk3", false, kXxMessages};

std::string protocol_name(const HandshakePattern& pattern) {
  // Both peers must build the same text, such as Noise_XXpsk3_25519_ChaChaPoly_BLAKE2s, because it
  // seeds the symmetric state.
  return "Noise_" + std::string(pattern.name) + "_25519_ChaChaPoly_BLAKE2s";
}

// symmetric_ reads the pattern from config_, as the parameter is already moved from, so config_
// must be declared before symmetric_.
HandshakeState::HandshakeState(HandshakeConfig config)
    : config_(std::move(config)), symmetric_(protocol_name(*config_.pattern)) {}

CryptoResult<HandshakeState> HandshakeState::create(HandshakeConfig config) {
  if (config.pattern == nullptr) return CryptoError::noise("no handshake pattern");
  const bool initiator = config.role == Role::Initiator;
  if (config.pattern->responder_static_known) {
    if (initiator && !config.remote_static) return CryptoError::noise("missing remote static key");
    if (!initiator && !config.local_static) return CryptoError::noise("missing local static key");
  }
  HandshakeState state(std::move(config));
  // Checked here once, so that the Psk tokens can dereference config_.psk without a test.
  if (state.uses_psk() && !state.config_.psk) return CryptoError::noise("missing pre-shared key");
  state.symmetric_.mix_hash(state.config_.prologue);
  if (state.config_.pattern->responder_static_known) {
    // Either branch yields the responder's static public key, so both sides hash the same bytes;
    // the checks above make the dereferences valid.
    state.symmetric_.mix_hash(initiator ? *state.config_.remote_static : state.config_.local_static->public_key);
  }
  return state;
}

bool HandshakeState::uses_psk() const {
  return std::ranges::any_of(config_.pattern->messages,
                             [](std::span<const Token> tokens) { return std::ranges::count(tokens, Token::Psk) > 0; });
}

bool HandshakeState::is_my_turn() const {
  // The initiator writes the even-numbered messages (counting from 0).
  return (next_message_ % 2 == 0) == (config_.role == Role::Initiator);
}

// A refusal here does not set failed_: a call out of turn leaves the handshake usable. It also
// keeps a finished handshake from indexing past the last message.
CryptoResult<void> HandshakeState::check_step(bool writing) const {
  if (failed_) return CryptoError::noise("handshake already failed");
  if (is_finished()) return CryptoError::noise("handshake already finished");
  if (is_my_turn() != writing) return CryptoError::noise("message out of order");
  return {};
}

CryptoResult<Bytes> HandshakeState::write_message(ByteView payload) {
  if (auto step = check_step(true); !step) return step.error();
  Bytes out;
  auto written = write_tokens(payload, out);
  // The length is known only after the tokens have changed symmetric_, so an overlong message ends
  // the handshake and cannot be retried with a shorter payload.
  if (written && out.size() > kMaxNoiseMessage) written = CryptoError::noise("message too long");
  if (!written) {
    failed_ = true;
    return written.error();
  }
  ++next_message_;
  return out;
}

CryptoResult<Bytes> HandshakeState::read_message(ByteView message) {
  if (auto step = check_step(false); !step) return step.error();
  Bytes payload;
  CryptoResult<void> read = message.size() > kMaxNoiseMessage
                                ? CryptoResult<void>(CryptoError::noise("message too long"))
                                : read_tokens(message, payload);
  if (!read) {
    failed_ = true;
    return read.error();
  }
  ++next_message_;
  return payload;
}

CryptoResult<void> HandshakeState::write_tokens(ByteView payload, Bytes& out) {
  for (const Token token : config_.pattern->messages[next_message_]) {
    switch (token) {
      case Token::E: {
        auto ephemeral = config_.ephemeral ? keypair_from_secret(*config_.ephemeral) : generate_keypair();
        if (!ephemeral) return ephemeral.error();
        // Kept beyond this message: the initiator's key from message 0 is needed again for EE when
        // it reads message 1.
        local_ephemeral_ = std::move(*ephemeral);
        const PublicKey& key = local_ephemeral_->public_key;
        out.insert(out.end(), key.begin(), key.end());
        symmetric_.mix_hash(key);
        // With a pre-shared key, Noise also mixes the ephemeral into the key, so even the first
        // XXpsk3 payload is encrypted.
        if (uses_psk()) symmetric_.mix_key(key);
        break;
      }
      case Token::S:
        // create does not check the sender's own static key, so an IK initiator without one fails
        // here, in its first message.
        if (!config_.local_static) return CryptoError::noise("missing local static key");
        if (auto sealed = symmetric_.encrypt_and_hash(config_.local_static->public_key, out); !sealed) return sealed;
        break;
      case Token::Psk: symmetric_.mix_key_and_hash(config_.psk->view()); break;
      default:
        if (auto mixed = mix_dh(token); !mixed) return mixed;
    }
  }
  return symmetric_.encrypt_and_hash(payload, out);
}

CryptoResult<void> HandshakeState::read_tokens(ByteView message, Bytes& payload) {
  const auto take = [&](std::size_t length) {
    const ByteView part = message.first(length);
    message = message.subspan(length);
    return part;
  };
  for (const Token token : config_.pattern->messages[next_message_]) {
    switch (token) {
      case Token::E: {
        if (message.size() < kKeySize) return CryptoError::noise("message too short");
        PublicKey key{};
        std::ranges::copy(take(kKeySize), key.begin());
        remote_ephemeral_ = key;
        symmetric_.mix_hash(key);
        if (uses_psk()) symmetric_.mix_key(key);
        break;
      }
      case Token::S: {
        // The key is followed by a tag once a cipher key is set: 32 + 16 = 48 bytes, otherwise 32.
        const std::size_t length = kKeySize + (symmetric_.has_key() ? kTagSize : 0);
        if (message.size() < length) return CryptoError::noise("message too short");
        Bytes key;
        if (auto opened = symmetric_.decrypt_and_hash(take(length), key); !opened) return opened;
        PublicKey remote{};
        std::ranges::copy(key, remote.begin());
        // Stored at once because later tokens use it: in IK the SS right after this S needs the
        // initiator's static key.
        config_.remote_static = remote;
        break;
      }
      case Token::Psk: symmetric_.mix_key_and_hash(config_.psk->view()); break;
      default:
        if (auto mixed = mix_dh(token); !mixed) return mixed;
    }
  }
  // Even an empty payload carries a tag under a key, so the first XXpsk3 message is at least 32 +
  // 16 = 48 bytes.
  if (symmetric_.has_key() && message.size() < kTagSize) return CryptoError::noise("message too short");
  return symmetric_.decrypt_and_hash(message, payload);
}

CryptoResult<void> HandshakeState::mix_dh(Token token) {
  const bool initiator = config_.role == Role::Initiator;
  // Which of our keys meets which of theirs: the first letter names the
  // initiator's key, the second the responder's.
  const bool our_static = token == Token::SS || (initiator ? token == Token::SE : token == Token::ES);
  const bool their_static = token == Token::SS || (initiator ? token == Token::ES : token == Token::SE);
  // For ES the initiator pairs its ephemeral with the remote static key, and the responder its
  // static with the remote ephemeral; both reach the same shared secret. EE leaves both flags
  // false.
  const std::optional<KeyPair>& ours = our_static ? config_.local_static : local_ephemeral_;
  const std::optional<PublicKey>& theirs = their_static ? config_.remote_static : remote_ephemeral_;
  if (!ours || !theirs) return CryptoError::noise("missing key");
  auto shared = x25519(ours->secret, ours->public_key, *theirs);
  if (!shared) return shared.error();
  symmetric_.mix_key(shared->view());
  return {};
}

CryptoResult<TransportCiphers> HandshakeState::split() const {
  if (failed_) return CryptoError::noise("handshake already failed");
  if (!is_finished()) return CryptoError::noise("handshake not finished");
  auto [initiator_to_responder, responder_to_initiator] = symmetric_.split();
  if (config_.role == Role::Initiator) {
    return TransportCiphers{std::move(initiator_to_responder), std::move(responder_to_initiator)};
  }
  // Swapped for the responder, so that on either side the first cipher is the one it sends with
  // and the second the one it receives with.
  return TransportCiphers{std::move(responder_to_initiator), std::move(initiator_to_responder)};
}

}  // namespace tarn::crypto
