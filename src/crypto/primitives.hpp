// The stock primitives every handshake is built from, over OpenSSL: X25519,
// BLAKE2s-256, SHA-256 and HKDF. Internal to the cryptography component.
#pragma once

#include <array>
#include <initializer_list>
#include <string_view>

#include "crypto/bytes.hpp"
#include "crypto/error.hpp"

namespace tarn::crypto {

inline constexpr std::size_t kHashSize = 32;
using Digest = std::array<std::uint8_t, kHashSize>;

// The X25519 public key of a private key (clamped as X25519 prescribes).
CryptoResult<PublicKey> x25519_public_key(const SecretKey& secret);

// X25519(secret, peer), where `own_public` is the public key of `secret`:
// given, it is not worked out again. A peer key of low order, whose result
// would be all zeros, is refused.
CryptoResult<SecretKey> x25519(const SecretKey& secret, const PublicKey& own_public, const PublicKey& peer);

enum class HashKind { Blake2s, Sha256 };

// Hash of the concatenation of the parts.
Digest hash(HashKind kind, std::initializer_list<ByteView> parts);

// HKDF (RFC 5869) with HMAC over the chosen hash; fills `out` whole. Noise's
// HKDF(ck, ikm) is this with salt = ck and an empty info.
void hkdf(HashKind kind, ByteView salt, ByteView ikm, ByteView info, std::span<std::uint8_t> out);

inline ByteView as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace tarn::crypto
