// Key pairs, identifiers and pairing codes from the random source.
#include "crypto/identity.hpp"

#include <array>
#include <cstdint>

#include <fmt/format.h>

#include "crypto/hex.hpp"
#include "crypto/primitives.hpp"

namespace tarn::crypto {
namespace {

// The largest multiple of 10^6 that fits in 32 bits, less one: draws above it
// are redrawn so that every code is equally likely.
constexpr std::uint32_t kLargestAcceptedDraw = 4'293'999'999;

}  // namespace

CryptoResult<KeyPair> keypair_from_secret(const SecretKey& secret) {
  auto public_key = x25519_public_key(secret);
  if (!public_key) return public_key.error();
  return KeyPair{*public_key, secret};
}

CryptoResult<KeyPair> generate_keypair(RandomSource& random) {
  SecretKey secret;
  if (auto filled = random.fill(secret.span()); !filled) return filled.error();
  return keypair_from_secret(secret);
}

CryptoResult<KeyPair> generate_keypair() {
  SystemRandom random;
  return generate_keypair(random);
}

CryptoResult<std::string> new_id(RandomSource& random) {
  std::array<std::uint8_t, 8> bytes{};
  if (auto filled = random.fill(bytes); !filled) return filled.error();
  return encode_hex(bytes);
}

CryptoResult<std::string> new_id() {
  SystemRandom random;
  return new_id(random);
}

CryptoResult<std::string> generate_pairing_code(RandomSource& random) {
  std::uint32_t draw = 0;
  do {
    std::array<std::uint8_t, 4> bytes{};
    if (auto filled = random.fill(bytes); !filled) return filled.error();
    draw = std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
  } while (draw > kLargestAcceptedDraw);
  return fmt::format("{:06}", draw % 1'000'000);
}

CryptoResult<std::string> generate_pairing_code() {
  SystemRandom random;
  return generate_pairing_code(random);
}

}  // namespace tarn::crypto
