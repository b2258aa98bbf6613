// The SymmetricState operations as the Noise Protocol Framework defines them.
#include "crypto/symmetric_state.hpp"

#include <algorithm>

namespace tarn::crypto {

SymmetricState::SymmetricState(std::string_view protocol_name) {
  const ByteView name = as_bytes(protocol_name);
  // A name that fits is copied and the rest of h_ keeps its initial zeros; a longer one is hashed
  // instead. Noise_XX_25519_ChaChaPoly_BLAKE2s has 33 bytes, so it would be hashed.
  if (name.size() <= kHashSize) {
    std::copy(name.begin(), name.end(), h_.begin());
  } else {
    h_ = hash(HashKind::Blake2s, {name});
  }
  // The chaining key starts equal to the handshake hash; from here mix_key changes only ck_ and
  // mix_hash only h_.
  std::copy(h_.begin(), h_.end(), ck_.data());
}

void SymmetricState::mix_key(ByteView input_key_material) {
  Secret<2 * kHashSize> output;
  hkdf(HashKind::Blake2s, ck_.view(), input_key_material, {}, output.span());
  std::copy_n(output.data(), kHashSize, ck_.data());
  // The first half of the output replaces the chaining key and the second becomes the cipher key,
  // so both move on together.
  cipher_.initialize_key(SecretKey(output.view().subspan<kHashSize, kKeySize>()));
}

void SymmetricState::mix_hash(ByteView data) { h_ = hash(HashKind::Blake2s, {h_, data}); }

void SymmetricState::mix_key_and_hash(ByteView input_key_material) {
  Secret<3 * kHashSize> output;
  hkdf(HashKind::Blake2s, ck_.view(), input_key_material, {}, output.span());
  std::copy_n(output.data(), kHashSize, ck_.data());
  // The three 32-byte parts go, in order, to the chaining key, the handshake hash and the cipher
  // key.
  mix_hash(output.view().subspan<kHashSize, kHashSize>());
  cipher_.initialize_key(SecretKey(output.view().subspan<2 * kHashSize, kKeySize>()));
}

CryptoResult<void> SymmetricState::encrypt_and_hash(ByteView plaintext, Bytes& out) {
  const std::size_t at = out.size();
  if (!cipher_.has_key()) {
    out.insert(out.end(), plaintext.begin(), plaintext.end());
  } else {
    out.resize(at + plaintext.size() + kTagSize);
    // h_ is the associated data and must still be the value from before this message, because the
    // peer opens with the same one.
    if (auto sealed = cipher_.seal(h_, {plaintext}, std::span(out).subspan(at)); !sealed) return sealed;
  }
  // Only the bytes appended by this call are mixed in, not what `out` already held.
  mix_hash(ByteView(out).subspan(at));
  return {};
}

CryptoResult<void> SymmetricState::decrypt_and_hash(ByteView ciphertext, Bytes& out) {
  out.clear();
  if (!cipher_.has_key()) {
    out.assign(ciphertext.begin(), ciphertext.end());
  } else {
    // Checked before the subtraction below, which would wrap round for anything shorter than the
    // tag.
    if (ciphertext.size() < kTagSize) return CryptoError::noise("message too short");
    out.resize(ciphertext.size() - kTagSize);
    if (auto opened = cipher_.open(h_, ciphertext, {std::span(out)}); !opened) {
      out.clear();
      return opened;
    }
  }
  // Both sides hash the ciphertext, so their hashes stay equal; a failed open returns earlier and
  // leaves h_ unchanged.
  mix_hash(ciphertext);
  return {};
}

std::pair<CipherState, CipherState> SymmetricState::split() const {
  Secret<2 * kHashSize> output;
  hkdf(HashKind::Blake2s, ck_.view(), {}, {}, output.span());
  std::pair<CipherState, CipherState> ciphers;
  ciphers.first.initialize_key(SecretKey(output.view().subspan<0, kKeySize>()));
  ciphers.second.initialize_key(SecretKey(output.view().subspan<kHashSize, kKeySize>()));
  return ciphers;
}

}  // namespace tarn::crypto
