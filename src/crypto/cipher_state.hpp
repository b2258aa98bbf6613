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
struct evp_mac_ctx_st;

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
  // their total length + 16 (the tag). A single part may already lie at the
  // start of `out` (sealing in place); parts must not otherwise overlap it.
  CryptoResult<void> seal(ByteView ad, std::initializer_list<ByteView> parts, std::span<std::uint8_t> out);

  // Decrypts `ciphertext` (at least 16 bytes); the plaintext is written across
  // `outs` in order, whose lengths must add up to ciphertext length − 16. The
  // tag is checked before anything is decrypted; on a failed tag the counter
  // stays and the outputs are wiped.
  CryptoResult<void> open(ByteView ad, ByteView ciphertext, std::initializer_list<std::span<std::uint8_t>> outs);

 private:
  // Checks the key and counter, makes the contexts on first use and points the
  // stream at block 0 of this message's nonce.
  CryptoResult<void> start();
  // The Poly1305 tag of `ad` and `ciphertext` under `one_time_key`.
  bool authenticate(const std::uint8_t* one_time_key, ByteView ad, ByteView ciphertext, std::uint8_t* tag);

  struct CipherCtxFree {
    void operator()(evp_cipher_ctx_st* ctx) const;
  };
  struct MacCtxFree {
    void operator()(evp_mac_ctx_st* ctx) const;
  };
  // The ChaCha20 stream and the Poly1305 MAC of this direction.
  std::unique_ptr<evp_cipher_ctx_st, CipherCtxFree> stream_;
  std::unique_ptr<evp_mac_ctx_st, MacCtxFree> mac_;
  std::optional<SecretKey> key_;
  std::uint64_t nonce_ = 0;
  // Whether the stream holds key_; it is loaded again after initialize_key.
  bool key_loaded_ = false;
};

}  // namespace tarn::crypto
