// Byte strings of the cryptography component, and the fixed-size buffer that
// holds every secret: it is wiped when dropped and has no text form.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <openssl/crypto.h>

namespace tarn::crypto {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

inline constexpr std::size_t kKeySize = 32;

// An X25519 public key (or any other public 32-byte value).
using PublicKey = std::array<std::uint8_t, kKeySize>;

template <std::size_t N>
class Secret {
 public:
  Secret() = default;
  explicit Secret(std::span<const std::uint8_t, N> bytes) { std::copy(bytes.begin(), bytes.end(), bytes_.begin()); }
  Secret(const Secret&) = default;
  Secret& operator=(const Secret&) = default;
  ~Secret() { OPENSSL_cleanse(bytes_.data(), N); }

  std::uint8_t* data() { return bytes_.data(); }
  const std::uint8_t* data() const { return bytes_.data(); }
  static constexpr std::size_t size() { return N; }
  std::span<std::uint8_t, N> span() { return bytes_; }
  std::span<const std::uint8_t, N> view() const { return bytes_; }

  // Constant time, so that comparing secrets leaks nothing through timing.
  friend bool operator==(const Secret& a, const Secret& b) { return CRYPTO_memcmp(a.data(), b.data(), N) == 0; }

 private:
  std::array<std::uint8_t, N> bytes_{};
};

using SecretKey = Secret<kKeySize>;

}  // namespace tarn::crypto
