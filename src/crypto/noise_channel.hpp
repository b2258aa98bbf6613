// The encrypted, chunk-framed message channel of one connection. A message is
// cut into chunks of at most 65,518 bytes; each chunk, behind a flag byte
// (1 = more follow, 0 = last), is one Noise transport message (a frame).
#pragma once

#include <algorithm>
#include <optional>
#include <vector>

#include "crypto/bytes.hpp"
#include "crypto/handshake_state.hpp"

namespace tarn::crypto {

inline constexpr std::size_t kMaxChunk = kMaxNoiseMessage - kTagSize - 1;  // 65,518
inline constexpr std::size_t kMaxMessage = 16 * 1024 * 1024;
// The most a message's reassembly reserves ahead of its chunks.
inline constexpr std::size_t kMaxReserve = 1024 * 1024;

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

  // Refuses, as "message too large", an incoming message that would grow
  // past `limit` bytes (kMaxMessage at most), before its chunk is kept. For a
  // peer whose messages are known to be small.
  void limit_incoming(std::size_t limit) { incoming_limit_ = std::min(limit, kMaxMessage); }

 private:
  TransportCiphers ciphers_;
  Bytes pending_;
  // Size of the last message that took several frames: a new one is likely
  // as large, so its buffer is reserved once instead of grown chunk by chunk
  // (up to kMaxReserve: one huge message must not make every later one
  // start with a huge buffer).
  std::size_t last_multi_frame_size_ = 0;
  std::size_t incoming_limit_ = kMaxMessage;
};

}  // namespace tarn::crypto
