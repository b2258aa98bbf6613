// Reading the published test vectors kept beside the crypto tests.
#pragma once

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "crypto/bytes.hpp"
#include "crypto/hex.hpp"

namespace tarn::crypto::testing {

// The folder comes from a macro set by the build, so the tests do not depend on the working
// directory. A missing file or malformed JSON throws and fails the test.
inline nlohmann::json load_vectors(const std::string& file) {
  std::ifstream in(std::string(TARN_CRYPTO_TEST_DIR) + "/vectors/" + file);
  if (!in) throw std::runtime_error("cannot open vector file " + file);
  std::stringstream text;
  text << in.rdbuf();
  return nlohmann::json::parse(text.str());
}

inline Bytes hex(const nlohmann::json& value) {
  auto bytes = decode_hex(value.get<std::string>());
  if (!bytes) throw std::runtime_error("bad hex in vector file");
  return *bytes;
}


// The field must decode to kKeySize bytes, the length the fixed-size span takes.
inline SecretKey secret_of(const nlohmann::json& value) {
  const Bytes bytes = hex(value);
  return SecretKey(std::span<const std::uint8_t, kKeySize>(bytes.data(), kKeySize));
}

// The field must decode to exactly as many bytes as a PublicKey holds.
inline PublicKey public_of(const nlohmann::json& value) {
  const Bytes bytes = hex(value);
  PublicKey key{};
  std::copy(bytes.begin(), bytes.end(), key.begin());
  return key;
}

}  // namespace tarn::crypto::testing
