// SPAKE2 over the Ed25519 group, compatible with the widely used Python
// SPAKE2 library's default (asymmetric) scheme: password scalar from
// HKDF-SHA256, its blinding points M and N, messages of one side byte and a
// 32-byte point, and its SHA-256 transcript key.
#pragma once

#include <string_view>

#include "crypto/bytes.hpp"
#include "crypto/error.hpp"
#include "crypto/random.hpp"

namespace tarn::crypto {

inline constexpr std::size_t kSpakeMessageSize = 33;

enum class SpakeSide { A, B };

class Spake2 {
 public:
  // Starts one side with a fresh secret scalar (64 random bytes reduced
  // modulo the group order).
  static CryptoResult<Spake2> start(SpakeSide side, ByteView password, ByteView id_a, ByteView id_b,
                                    RandomSource& random);
  // Starts with a given scalar (little-endian, below the group order): for
  // known-answer tests only.
  static CryptoResult<Spake2> start_with_scalar(SpakeSide side, ByteView password, ByteView id_a, ByteView id_b,
                                                const SecretKey& scalar);

  // Our message: the side byte ("A" or "B") and our blinded point.
  const Bytes& message() const { return message_; }

  // The 32-byte shared key from the peer's message. Errors (Spake):
  // "WrongLength", "BadSide", "CorruptMessage".
  CryptoResult<SecretKey> finish(ByteView peer_message) const;

  Spake2(const Spake2&) = default;
  Spake2(Spake2&&) = default;
  Spake2& operator=(const Spake2&) = default;
  Spake2& operator=(Spake2&&) = default;
  ~Spake2();

 private:
  Spake2() = default;

  SpakeSide side_ = SpakeSide::A;
  Bytes password_;
  Bytes id_a_;
  Bytes id_b_;
  SecretKey password_scalar_;
  SecretKey scalar_;
  Bytes message_;
};

// The password scalar (little-endian): HKDF-SHA256(salt empty, info
// "SPAKE2 pw") of 48 bytes read big-endian, reduced modulo the group order.
SecretKey spake_password_scalar(ByteView password);

}  // namespace tarn::crypto
