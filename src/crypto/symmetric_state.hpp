// Noise's SymmetricState for 25519, ChaChaPoly and BLAKE2s: the chaining key,
// the handshake hash and the handshake's cipher. Internal to the handshake.
#pragma once

#include <string_view>

#include "crypto/cipher_state.hpp"
#include "crypto/primitives.hpp"

namespace tarn::crypto {

class SymmetricState {
 public:
  explicit SymmetricState(std::string_view protocol_name);

  void mix_key(ByteView input_key_material);
  void mix_hash(ByteView data);
  void mix_key_and_hash(ByteView input_key_material);

  // EncryptAndHash: the ciphertext (or the plaintext while no key is set) is
  // appended to `out`.
  CryptoResult<void> encrypt_and_hash(ByteView plaintext, Bytes& out);
  // DecryptAndHash of `ciphertext` into `out` (cleared first).
  CryptoResult<void> decrypt_and_hash(ByteView ciphertext, Bytes& out);

  bool has_key() const { return cipher_.has_key(); }
  const Digest& handshake_hash() const { return h_; }

  // The two transport ciphers, initiator-to-responder first.
  std::pair<CipherState, CipherState> split() const;

 private:
  Secret<kHashSize> ck_;
  Digest h_{};
  CipherState cipher_;
};

}  // namespace tarn::crypto
