// Chunking and reassembly over the transport ciphers. A chunk is sealed in
// place inside its frame and opened straight onto the reassembly buffer (its
// flag byte apart), so each byte passes through the cipher once and is copied
// at most once.
#include "crypto/noise_channel.hpp"

namespace tarn::crypto {
namespace {

constexpr std::uint8_t kMore = 1;
constexpr std::uint8_t kLast = 0;

}  // namespace

CryptoResult<std::vector<Bytes>> NoiseChannel::encrypt_message(ByteView message) {
  const std::size_t count = message.empty() ? 1 : (message.size() + kMaxChunk - 1) / kMaxChunk;
  std::vector<Bytes> frames;
  frames.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const ByteView chunk = message.subspan(i * kMaxChunk, std::min(kMaxChunk, message.size() - i * kMaxChunk));
    const std::uint8_t flag = i + 1 < count ? kMore : kLast;
    // Flag and chunk side by side, then sealed in place: one pass of the cipher.
    Bytes& frame = frames.emplace_back();
    frame.reserve(1 + chunk.size() + kTagSize);
    frame.push_back(flag);
    frame.insert(frame.end(), chunk.begin(), chunk.end());
    frame.resize(frame.size() + kTagSize);
    const ByteView plaintext(frame.data(), 1 + chunk.size());
    if (auto sealed = ciphers_.send.seal({}, {plaintext}, frame); !sealed) return sealed.error();
  }
  return frames;
}

CryptoResult<std::optional<Bytes>> NoiseChannel::decrypt_frame(ByteView frame) {
  if (frame.size() < kTagSize) return CryptoError::noise("message too short");
  if (frame.size() > kMaxNoiseMessage) return CryptoError::noise("message too long");
  if (frame.size() == kTagSize) {
    // Authenticate first, so that an altered frame reads as undecryptable.
    if (auto opened = ciphers_.receive.open({}, frame, {}); !opened) return opened.error();
    return CryptoError::protocol("empty frame");
  }
  const std::size_t chunk_size = frame.size() - kTagSize - 1;
  if (pending_.size() + chunk_size > incoming_limit_) {
    std::uint8_t flag = 0;
    Bytes discarded(chunk_size);
    if (auto opened = ciphers_.receive.open({}, frame, {std::span(&flag, 1), std::span(discarded)}); !opened) {
      return opened.error();
    }
    return CryptoError::protocol("message too large");
  }
  const std::size_t before = pending_.size();
  if (before == 0 && chunk_size == kMaxChunk) {
    // The first chunk of several: room for as much as the last such message.
    pending_.reserve(std::clamp(last_multi_frame_size_, kMaxChunk + 1, kMaxReserve));
  }
  // Flag and chunk are opened in one pass of the cipher, the flag into a
  // byte of its own.
  std::uint8_t flag = 0;
  pending_.resize(before + chunk_size);
  auto opened = ciphers_.receive.open({}, frame, {std::span(&flag, 1), std::span(pending_).subspan(before)});
  if (!opened) {
    pending_.resize(before);
    return opened.error();
  }
  if (flag == kMore) return std::optional<Bytes>{};
  if (flag != kLast) return CryptoError::protocol("bad chunk flag");
  if (pending_.size() > kMaxChunk) last_multi_frame_size_ = pending_.size();
  // A message far smaller than its buffer (reserved for a larger one, or
  // grown in doubling steps) gives the rest back before it is handed on.
  if (pending_.capacity() > 2 * pending_.size() + kMaxChunk) pending_.shrink_to_fit();
  return std::optional<Bytes>(std::exchange(pending_, {}));
}

}  // namespace tarn::crypto
