// SPAKE2 on libsodium's Ed25519 group operations; hashes from OpenSSL.
#include "crypto/spake2.hpp"

#include <algorithm>
#include <array>

#include <sodium.h>

#include "crypto/primitives.hpp"

namespace tarn::crypto {
namespace {

using Point = std::array<std::uint8_t, crypto_core_ed25519_BYTES>;

// The Python library's arbitrary elements for the seeds "M" and "N" (points of
// the prime-order subgroup whose discrete logarithms nobody knows).
constexpr Point kM = {0x15, 0xcf, 0xd1, 0x8e, 0x38, 0x59, 0x52, 0x98, 0x2b, 0x6a, 0x8f, 0x8c, 0x78, 0x54, 0x96, 0x3b,
                      0x58, 0xe3, 0x43, 0x88, 0xc8, 0xe6, 0xda, 0xe8, 0x91, 0xdb, 0x75, 0x64, 0x81, 0xa0, 0x23, 0x12};
constexpr Point kN = {0xf0, 0x4f, 0x2e, 0x7e, 0xb7, 0x34, 0xb2, 0xa8, 0xf8, 0xb4, 0x72, 0xea, 0xf9, 0xc3, 0xc6, 0x32,
                      0x57, 0x6a, 0xc6, 0x4a, 0xea, 0x65, 0x0b, 0x49, 0x6a, 0x8a, 0x20, 0xff, 0x00, 0xe5, 0x83, 0xc3};

std::uint8_t side_byte(SpakeSide side) { return side == SpakeSide::A ? 'A' : 'B'; }

// The point that blinds this side's message, and the peer's.
const Point& own_blinding(SpakeSide side) { return side == SpakeSide::A ? kM : kN; }
const Point& peer_blinding(SpakeSide side) { return side == SpakeSide::A ? kN : kM; }

// Reduces a little-endian number of up to 64 bytes modulo the group order.
SecretKey reduce(std::span<const std::uint8_t> little_endian) {
  Secret<crypto_core_ed25519_NONREDUCEDSCALARBYTES> wide;
  std::copy(little_endian.begin(), little_endian.end(), wide.data());
  SecretKey scalar;
  crypto_core_ed25519_scalar_reduce(scalar.data(), wide.data());
  return scalar;
}

// libsodium picks its implementations once; every entry point makes sure it has.
bool sodium_ready() { return sodium_init() >= 0; }

}  // namespace

Spake2::~Spake2() { OPENSSL_cleanse(password_.data(), password_.size()); }

SecretKey spake_password_scalar(ByteView password) {
  sodium_ready();
  Secret<48> expanded;
  hkdf(HashKind::Sha256, {}, password, as_bytes("SPAKE2 pw"), expanded.span());
  std::reverse(expanded.data(), expanded.data() + expanded.size());
  return reduce(expanded.view());
}

CryptoResult<Spake2> Spake2::start(SpakeSide side, ByteView password, ByteView id_a, ByteView id_b,
                                   RandomSource& random) {
  Secret<crypto_core_ed25519_NONREDUCEDSCALARBYTES> wide;
  if (auto filled = random.fill(wide.span()); !filled) return filled.error();
  return start_with_scalar(side, password, id_a, id_b, reduce(wide.view()));
}

CryptoResult<Spake2> Spake2::start_with_scalar(SpakeSide side, ByteView password, ByteView id_a, ByteView id_b,
                                               const SecretKey& scalar) {
  if (!sodium_ready()) return CryptoError::spake("group library unavailable");
  Spake2 spake;
  spake.side_ = side;
  spake.password_.assign(password.begin(), password.end());
  spake.id_a_.assign(id_a.begin(), id_a.end());
  spake.id_b_.assign(id_b.begin(), id_b.end());
  spake.password_scalar_ = spake_password_scalar(password);
  spake.scalar_ = scalar;

  // Our element blinded with the password: scalar·G + pw·(M or N).
  Point own{};
  Point blinding{};
  Point blinded{};
  if (crypto_scalarmult_ed25519_base_noclamp(own.data(), scalar.data()) != 0 ||
      crypto_scalarmult_ed25519_noclamp(blinding.data(), spake.password_scalar_.data(), own_blinding(side).data()) !=
          0 ||
      crypto_core_ed25519_add(blinded.data(), own.data(), blinding.data()) != 0) {
    return CryptoError::spake("bad scalar");
  }
  spake.message_.push_back(side_byte(side));
  spake.message_.insert(spake.message_.end(), blinded.begin(), blinded.end());
  return spake;
}

CryptoResult<SecretKey> Spake2::finish(ByteView peer_message) const {
  if (!sodium_ready()) return CryptoError::spake("group library unavailable");
  if (peer_message.size() != kSpakeMessageSize) return CryptoError::spake("WrongLength");
  const SpakeSide peer = side_ == SpakeSide::A ? SpakeSide::B : SpakeSide::A;
  if (peer_message[0] != side_byte(peer)) return CryptoError::spake("BadSide");
  Point inbound{};
  std::copy(peer_message.begin() + 1, peer_message.end(), inbound.begin());
  // A valid point is canonical, on the curve, in the prime-order subgroup
  // and not of small order.
  if (crypto_core_ed25519_is_valid_point(inbound.data()) != 1) return CryptoError::spake("CorruptMessage");

  // K = scalar·(inbound − pw·peer_blinding); the identity is refused.
  Point unblinding{};
  Point unblinded{};
  Secret<crypto_core_ed25519_BYTES> shared;
  if (crypto_scalarmult_ed25519_noclamp(unblinding.data(), password_scalar_.data(), peer_blinding(side_).data()) !=
          0 ||
      crypto_core_ed25519_sub(unblinded.data(), inbound.data(), unblinding.data()) != 0 ||
      crypto_scalarmult_ed25519_noclamp(shared.data(), scalar_.data(), unblinded.data()) != 0) {
    return CryptoError::spake("CorruptMessage");
  }

  const ByteView ours = ByteView(message_).subspan(1);
  const ByteView theirs = peer_message.subspan(1);
  const ByteView x_message = side_ == SpakeSide::A ? ours : theirs;
  const ByteView y_message = side_ == SpakeSide::A ? theirs : ours;
  const Digest password_hash = hash(HashKind::Sha256, {password_});
  const Digest id_a_hash = hash(HashKind::Sha256, {id_a_});
  const Digest id_b_hash = hash(HashKind::Sha256, {id_b_});
  Digest key = hash(HashKind::Sha256, {password_hash, id_a_hash, id_b_hash, x_message, y_message, shared.view()});
  SecretKey result(key);
  OPENSSL_cleanse(key.data(), key.size());
  return result;
}

}  // namespace tarn::crypto
