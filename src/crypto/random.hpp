// The source of random bytes behind every key, identifier and code. Tests
// substitute their own source; the product uses the operating system's.
#pragma once

#include <cstdint>
#include <span>

#include "crypto/error.hpp"

namespace tarn::crypto {

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // Fills `out` with cryptographically secure bytes, or fails with Random.
  virtual CryptoResult<void> fill(std::span<std::uint8_t> out) = 0;
};

// The operating system's source (one implementation per platform:
// random_linux.cpp, ...).
class SystemRandom final : public RandomSource {
 public:
  CryptoResult<void> fill(std::span<std::uint8_t> out) override;
};

}  // namespace tarn::crypto
