// The encrypted, chunk-framed message channel of one connection. A message is
// cut into chunks of at most 65,518 bytes; each chunk, behind a flag byte
// (1 = more follow, 0 = last), is one Noise transport message (a frame).
#pragma once

#include <optional>
#include <vector>

#include "crypto/bytes.hpp"
#include "crypto/handshake_state.hpp"

namespace tarn::crypto {

inline constexpr std::size_t kMaxChunk = kMaxNoiseMessage - kTagSize - 1;  // 65,518
inline constexpr std::size_t kMaxMessage = 16 * 1024 * 1024;

class NoiseChannel {
 public:
  explicit NoiseChannel(TransportCiphers ciphers) : ciphers_(std::move(ciphers)) {}

  // The frames of one message, in sending order (one 17-byte frame for an
  // empty message). Either every frame or an error.
  CryptoResult<std::vector<Bytes>> encrypt_message(ByteView message);

  // A whole message when `frame` carried its last chunk, nothing while more
  // chunks are due. Errors: Noise (undecryptable), "empty frame",
  // "bad chunk flag", "message too large".
  CryptoResult<std::optional<Bytes>> decrypt_frame(ByteView frame);

 private:
  TransportCiphers ciphers_;
  Bytes pending_;
  // Size of the last message that took several frames: a new one is likely
  // as large, so its buffer is reserved once instead of grown chunk by chunk.
  std::size_t last_multi_frame_size_ = 0;
};

}  // namespace tarn::crypto
