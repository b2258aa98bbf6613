// The system random source on Windows: BCryptGenRandom with the system's
// preferred generator (the one the process-wide PRNG draws from).
#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "crypto/random.hpp"

namespace tarn::crypto {

CryptoResult<void> SystemRandom::fill(std::span<std::uint8_t> out) {
  // One call takes at most a ULONG's worth of bytes.
  constexpr std::size_t kMaxChunk = std::numeric_limits<ULONG>::max();
  std::size_t filled = 0;
  while (filled < out.size()) {
    const auto chunk = static_cast<ULONG>(std::min(out.size() - filled, kMaxChunk));
    const NTSTATUS status = ::BCryptGenRandom(nullptr, out.data() + filled, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status < 0) {
      char text[32];
      std::snprintf(text, sizeof text, "NTSTATUS 0x%08lX", static_cast<unsigned long>(status));
      return CryptoError::random(text);
    }
    filled += chunk;
  }
  return {};
}

}  // namespace tarn::crypto
