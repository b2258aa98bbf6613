// The system random source on Linux: getrandom(2), which blocks only until the
// kernel's pool is first initialised.
#if defined(__linux__)

#include <sys/random.h>

#include <cerrno>
#include <system_error>

#include "crypto/random.hpp"

namespace tarn::crypto {

CryptoResult<void> SystemRandom::fill(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    const ssize_t got = ::getrandom(out.data() + filled, out.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return CryptoError::random(std::error_code(errno, std::system_category()).message());
    }
    filled += static_cast<std::size_t>(got);
  }
  return {};
}

}  // namespace tarn::crypto

#endif
