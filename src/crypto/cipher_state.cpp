// ChaCha20-Poly1305 as RFC 8439 composes it, from OpenSSL's ChaCha20 stream
// and Poly1305 MAC, each through a context kept for the direction.
//
// OpenSSL's combined cipher makes one ChaCha20 call for the Poly1305 key, one
// for the whole blocks and one more for a final partial block, and a call
// costs about as much for one block as for four (past 512 bytes, as for
// sixteen). A transport frame, whose flag byte always leaves a partial block,
// paid for three calls. Here a message of up to kHeadMax bytes takes its
// Poly1305 key and all of its keystream from a single call; the rest of a
// longer one is encrypted in place.
#include "crypto/cipher_state.hpp"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sodium/utils.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace tarn::crypto {
namespace {

// 2^64 − 1 is reserved by Noise; reaching it ends the direction.
constexpr std::uint64_t kLastNonce = std::numeric_limits<std::uint64_t>::max();

constexpr std::size_t kBlock = 64;
constexpr std::size_t kPolyKeySize = 32;
constexpr std::size_t kPolyBlock = 16;
// OpenSSL's Poly1305 takes its fastest path, eight blocks at a time, only for
// a run of whole blocks that is a multiple of eight; any other run goes four
// at a time, at half the speed (a 65,519-byte chunk and flag would).
constexpr std::size_t kEightBlocks = 8 * kPolyBlock;
// The most keystream drawn at once, the Poly1305 key's block included: OpenSSL
// computes ChaCha20 in batches of up to 1,024 bytes, and a call pays for
// whole batches, so a message that does not fit in one batch takes two full
// ones before the rest is encrypted in place.
constexpr std::size_t kDrawMax = 2048;
// The bytes of a message whose keystream comes with its Poly1305 key (a
// multiple of the block; a 1 KB message behind its flag byte fits).
constexpr std::size_t kHeadMax = kDrawMax - kBlock;

constexpr std::array<std::uint8_t, kDrawMax> kZeros{};

std::size_t whole_blocks(std::size_t length) { return (length + kBlock - 1) / kBlock * kBlock; }

// Block 0 of a message's stream (its Poly1305 key) and the keystream of its
// first bytes, wiped when dropped.
class MessageKeys {
 public:
  explicit MessageKeys(std::size_t head) : used_(kBlock + whole_blocks(head)) {}
  ~MessageKeys() { sodium_memzero(bytes_.data(), used_); }
  MessageKeys(const MessageKeys&) = delete;
  MessageKeys& operator=(const MessageKeys&) = delete;

  bool draw(EVP_CIPHER_CTX* stream) {
    int written = 0;
    return EVP_CipherUpdate(stream, bytes_.data(), &written, kZeros.data(), static_cast<int>(used_)) == 1;
  }
  const std::uint8_t* poly_key() const { return bytes_.data(); }
  // Keystream for the message's bytes from `offset` on.
  const std::uint8_t* stream_at(std::size_t offset) const { return bytes_.data() + kBlock + offset; }

 private:
  std::array<std::uint8_t, kDrawMax> bytes_;
  std::size_t used_;
};

void xor_into(std::uint8_t* out, const std::uint8_t* in, const std::uint8_t* key, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) out[i] = in[i] ^ key[i];
}

bool stream_update(EVP_CIPHER_CTX* ctx, std::uint8_t* out, const std::uint8_t* in, std::size_t length) {
  int written = 0;
  return EVP_CipherUpdate(ctx, out, &written, in, static_cast<int>(length)) == 1;
}

void put_le64(std::uint8_t* at, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

bool mac_update(EVP_MAC_CTX* mac, const std::uint8_t* data, std::size_t length) {
  return length == 0 || EVP_MAC_update(mac, data, length) == 1;
}

std::size_t padding_of(std::size_t length) { return (kPolyBlock - length % kPolyBlock) % kPolyBlock; }

}  // namespace

void CipherState::CipherCtxFree::operator()(evp_cipher_ctx_st* ctx) const { EVP_CIPHER_CTX_free(ctx); }
void CipherState::MacCtxFree::operator()(evp_mac_ctx_st* ctx) const { EVP_MAC_CTX_free(ctx); }

// The OpenSSL contexts are made on the first message, so that a direction
// never used, such as that of a device that only listens, costs nothing.
CipherState::CipherState() = default;

CipherState::~CipherState() = default;
CipherState::CipherState(CipherState&&) noexcept = default;
CipherState& CipherState::operator=(CipherState&&) noexcept = default;

void CipherState::initialize_key(const SecretKey& key) {
  key_ = key;
  nonce_ = 0;
  key_loaded_ = false;
}

CryptoResult<void> CipherState::start() {
  if (!key_) return CryptoError::noise("no cipher key");
  if (nonce_ == kLastNonce) return CryptoError::noise("nonce exhausted");
  if (!stream_) {
    stream_.reset(EVP_CIPHER_CTX_new());
    if (!stream_ || EVP_CipherInit_ex(stream_.get(), EVP_chacha20(), nullptr, nullptr, nullptr, 1) != 1) {
      stream_.reset();
      return CryptoError::noise("cipher failure");
    }
    key_loaded_ = false;
  }
  if (!mac_) {
    EVP_MAC* poly1305 = EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_POLY1305, nullptr);
    mac_.reset(poly1305 == nullptr ? nullptr : EVP_MAC_CTX_new(poly1305));
    EVP_MAC_free(poly1305);
    if (!mac_) return CryptoError::noise("cipher failure");
  }
  // ChaCha20's 16-byte IV: the block counter (0, the Poly1305 key's block),
  // then the Noise nonce: 4 zero bytes and the counter, little-endian.
  std::array<std::uint8_t, 16> iv{};
  put_le64(iv.data() + 8, nonce_);
  const std::uint8_t* key = key_loaded_ ? nullptr : key_->data();
  if (EVP_CipherInit_ex(stream_.get(), nullptr, nullptr, key, iv.data(), -1) != 1) {
    key_loaded_ = false;
    return CryptoError::noise("cipher failure");
  }
  key_loaded_ = true;
  return {};
}

bool CipherState::authenticate(const std::uint8_t* one_time_key, ByteView ad, ByteView ciphertext,
                               std::uint8_t* tag) {
  EVP_MAC_CTX* mac = mac_.get();
  // The associated data and the ciphertext are each padded to 16 bytes and
  // followed by both lengths. The ciphertext's whole runs of eight blocks go
  // in directly; its rest, padding and the lengths go in as one update.
  static constexpr std::uint8_t kPad[kPolyBlock] = {};
  const std::size_t direct = ciphertext.size() - ciphertext.size() % kEightBlocks;
  const ByteView rest = ciphertext.subspan(direct);
  std::array<std::uint8_t, kEightBlocks + 2 * kPolyBlock> trailer{};
  std::copy(rest.begin(), rest.end(), trailer.begin());
  const std::size_t lengths_at = rest.size() + padding_of(rest.size());
  put_le64(trailer.data() + lengths_at, ad.size());
  put_le64(trailer.data() + lengths_at + 8, ciphertext.size());
  std::size_t length = kTagSize;
  return EVP_MAC_init(mac, one_time_key, kPolyKeySize, nullptr) == 1 && mac_update(mac, ad.data(), ad.size()) &&
         mac_update(mac, kPad, padding_of(ad.size())) && mac_update(mac, ciphertext.data(), direct) &&
         mac_update(mac, trailer.data(), lengths_at + kPolyBlock) && EVP_MAC_final(mac, tag, &length, kTagSize) == 1 &&
         length == kTagSize;
}

CryptoResult<void> CipherState::seal(ByteView ad, std::initializer_list<ByteView> parts,
                                     std::span<std::uint8_t> out) {
  std::size_t total = 0;
  for (const ByteView part : parts) total += part.size();
  if (out.size() != total + kTagSize) return CryptoError::noise("output buffer size");
  if (auto started = start(); !started) return started;
  // The plaintext is gathered in `out` (a part already in place stays) and
  // encrypted there.
  std::uint8_t* at = out.data();
  for (const ByteView part : parts) {
    if (!part.empty() && part.data() != at) std::memmove(at, part.data(), part.size());
    at += part.size();
  }
  const std::size_t head = std::min(total, kHeadMax);
  MessageKeys keys(head);
  bool ok = keys.draw(stream_.get());
  if (ok) xor_into(out.data(), out.data(), keys.stream_at(0), head);
  ok = ok && (head == total || stream_update(stream_.get(), out.data() + head, out.data() + head, total - head));
  ok = ok && authenticate(keys.poly_key(), ad, out.first(total), out.data() + total);
  if (!ok) {
    OPENSSL_cleanse(out.data(), out.size());
    return CryptoError::noise("encryption failed");
  }
  ++nonce_;
  return {};
}

CryptoResult<void> CipherState::open(ByteView ad, ByteView ciphertext,
                                     std::initializer_list<std::span<std::uint8_t>> outs) {
  if (ciphertext.size() < kTagSize) return CryptoError::noise("message too short");
  std::size_t total = 0;
  for (const auto out : outs) total += out.size();
  if (total + kTagSize != ciphertext.size()) return CryptoError::noise("output buffer size");
  if (auto started = start(); !started) return started;
  const ByteView body = ciphertext.first(total);
  const std::size_t head = std::min(total, kHeadMax);
  MessageKeys keys(head);
  std::array<std::uint8_t, kTagSize> tag{};
  bool ok = keys.draw(stream_.get()) && authenticate(keys.poly_key(), ad, body, tag.data()) &&
            CRYPTO_memcmp(tag.data(), ciphertext.data() + total, kTagSize) == 0;
  // Only an authentic message is decrypted: its first bytes from the drawn
  // keystream, the rest by the stream, which stands just past them.
  std::size_t offset = 0;
  for (const auto out : outs) {
    if (!ok) break;
    const std::size_t drawn = offset < head ? std::min(out.size(), head - offset) : 0;
    xor_into(out.data(), body.data() + offset, keys.stream_at(offset), drawn);
    ok = drawn == out.size() ||
         stream_update(stream_.get(), out.data() + drawn, body.data() + offset + drawn, out.size() - drawn);
    offset += out.size();
  }
  if (!ok) {
    for (const auto out : outs) OPENSSL_cleanse(out.data(), out.size());
    return CryptoError::noise("decryption failed");
  }
  ++nonce_;
  return {};
}

}  // namespace tarn::crypto
