// The desktop's static key pair, random identifiers and the six-digit pairing
// code.
#pragma once

#include <string>

#include "crypto/bytes.hpp"
#include "crypto/error.hpp"
#include "crypto/random.hpp"

namespace tarn::crypto {

// A static X25519 key pair; `public_key` is always the X25519 public key of
// `secret`.
struct KeyPair {
  PublicKey public_key{};
  SecretKey secret;
};

CryptoResult<KeyPair> generate_keypair(RandomSource& random);
CryptoResult<KeyPair> generate_keypair();

// The key pair of a known private key (identities read from disk, test keys).
CryptoResult<KeyPair> keypair_from_secret(const SecretKey& secret);

// 16 lowercase hexadecimal digits of 8 random bytes.
CryptoResult<std::string> new_id(RandomSource& random);
CryptoResult<std::string> new_id();

// Six decimal digits, leading zeros kept, every code equally likely.
CryptoResult<std::string> generate_pairing_code(RandomSource& random);
CryptoResult<std::string> generate_pairing_code();

}  // namespace tarn::crypto
