// One direction of Noise encryption: ChaCha20-Poly1305 under a key, with the
// 96-bit nonce of 4 zero bytes and a 64-bit little-endian counter that grows
// by one per message.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>

#include "crypto/bytes.hpp"
#include "crypto/error.hpp"

struct evp_cipher_ctx_st;

namespace tarn::crypto {

inline constexpr std::size_t kTagSize = 16;

class CipherState {
 public:
  CipherState();
  ~CipherState();
  CipherState(CipherState&&) noexcept;
  CipherState& operator=(CipherState&&) noexcept;

  // Sets the key and restarts the counter at zero.
  void initialize_key(const SecretKey& key);
  bool has_key() const { return key_.has_value(); }
  std::uint64_t nonce() const { return nonce_; }

  // Encrypts the concatenation of `parts` into `out`, which must be exactly
  // their total length + 16 (the tag).
  CryptoResult<void> seal(ByteView ad, std::initializer_list<ByteView> parts, std::span<std::uint8_t> out);

  // Decrypts `ciphertext` (at least 16 bytes); the plaintext is written across
  // `outs` in order, whose lengths must add up to ciphertext length − 16. On a
  // failed tag the counter stays and the outputs are wiped.
  CryptoResult<void> open(ByteView ad, ByteView ciphertext, std::initializer_list<std::span<std::uint8_t>> outs);

 private:
  CryptoResult<void> start(bool encrypt);

  struct CtxFree {
    void operator()(evp_cipher_ctx_st* ctx) const;
  };
  std::unique_ptr<evp_cipher_ctx_st, CtxFree> ctx_;
  std::optional<SecretKey> key_;
  std::uint64_t nonce_ = 0;
  // The direction the context's key was last set up for (-1: none); the key
  // is loaded again only when it or the direction changes.
  int loaded_direction_ = -1;
};

}  // namespace tarn::crypto
