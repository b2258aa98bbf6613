// ChaCha20-Poly1305 through one reusable OpenSSL cipher context.
#include "crypto/cipher_state.hpp"

#include <array>
#include <limits>

#include <openssl/evp.h>

namespace tarn::crypto {
namespace {

// 2^64 − 1 is reserved by Noise; reaching it ends the direction.
constexpr std::uint64_t kLastNonce = std::numeric_limits<std::uint64_t>::max();

// Transport messages have none; only handshake messages pass through here.
bool add_associated_data(EVP_CIPHER_CTX* ctx, ByteView ad) {
  int written = 0;
  return ad.empty() || EVP_CipherUpdate(ctx, nullptr, &written, ad.data(), static_cast<int>(ad.size())) == 1;
}

// OpenSSL's ChaCha20-Poly1305 runs a whole call about a third slower when
// its length ends 64 or more bytes past a multiple of 256 (a 16 KB or 64 KB
// chunk behind its flag byte does). Such a length goes in as the multiple of
// 256 and the rest; a short one or a short rest costs more split than whole.
bool cipher_update(EVP_CIPHER_CTX* ctx, std::uint8_t* out, const std::uint8_t* in, std::size_t length) {
  constexpr std::size_t kStride = 256;
  constexpr std::size_t kSlowTail = 64;
  constexpr std::size_t kWorthSplitting = 1024;
  const std::size_t tail = length % kStride;
  const std::size_t head = length >= kWorthSplitting && tail >= kSlowTail ? length - tail : length;
  int written = 0;
  if (EVP_CipherUpdate(ctx, out, &written, in, static_cast<int>(head)) != 1) return false;
  return head == length ||
         EVP_CipherUpdate(ctx, out + head, &written, in + head, static_cast<int>(length - head)) == 1;
}

}  // namespace

void CipherState::CtxFree::operator()(evp_cipher_ctx_st* ctx) const { EVP_CIPHER_CTX_free(ctx); }

// The OpenSSL context (about a kilobyte) is made on the first message, so
// that a direction never used, such as that of a device that only listens,
// costs nothing.
CipherState::CipherState() = default;

CipherState::~CipherState() = default;
CipherState::CipherState(CipherState&&) noexcept = default;
CipherState& CipherState::operator=(CipherState&&) noexcept = default;

void CipherState::initialize_key(const SecretKey& key) {
  key_ = key;
  nonce_ = 0;
  loaded_direction_ = -1;
}

CryptoResult<void> CipherState::start(bool encrypt) {
  if (!key_) return CryptoError::noise("no cipher key");
  if (!ctx_) {
    ctx_.reset(EVP_CIPHER_CTX_new());
    if (!ctx_ || EVP_CipherInit_ex(ctx_.get(), EVP_chacha20_poly1305(), nullptr, nullptr, nullptr, 1) != 1) {
      ctx_.reset();
      return CryptoError::noise("cipher failure");
    }
    loaded_direction_ = -1;
  }
  if (nonce_ == kLastNonce) return CryptoError::noise("nonce exhausted");
  std::array<std::uint8_t, 12> iv{};
  for (int i = 0; i < 8; ++i) iv[4 + i] = static_cast<std::uint8_t>(nonce_ >> (8 * i));
  const int direction = encrypt ? 1 : 0;
  const std::uint8_t* key = loaded_direction_ == direction ? nullptr : key_->data();
  if (EVP_CipherInit_ex(ctx_.get(), nullptr, nullptr, key, iv.data(), direction) != 1) {
    loaded_direction_ = -1;
    return CryptoError::noise("cipher failure");
  }
  loaded_direction_ = direction;
  return {};
}

CryptoResult<void> CipherState::seal(ByteView ad, std::initializer_list<ByteView> parts,
                                     std::span<std::uint8_t> out) {
  std::size_t total = 0;
  for (const ByteView part : parts) total += part.size();
  if (out.size() != total + kTagSize) return CryptoError::noise("output buffer size");
  if (auto started = start(true); !started) return started;
  EVP_CIPHER_CTX* ctx = ctx_.get();
  int written = 0;
  bool ok = add_associated_data(ctx, ad);
  std::uint8_t* at = out.data();
  for (const ByteView part : parts) {
    if (!ok || part.empty()) continue;
    ok = cipher_update(ctx, at, part.data(), part.size());
    at += part.size();
  }
  ok = ok && EVP_CipherFinal_ex(ctx, at, &written) == 1 &&
       EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_GET_TAG, static_cast<int>(kTagSize), out.data() + total) == 1;
  if (!ok) return CryptoError::noise("encryption failed");
  ++nonce_;
  return {};
}

CryptoResult<void> CipherState::open(ByteView ad, ByteView ciphertext,
                                     std::initializer_list<std::span<std::uint8_t>> outs) {
  if (ciphertext.size() < kTagSize) return CryptoError::noise("message too short");
  std::size_t total = 0;
  for (const auto out : outs) total += out.size();
  if (total + kTagSize != ciphertext.size()) return CryptoError::noise("output buffer size");
  if (auto started = start(false); !started) return started;
  EVP_CIPHER_CTX* ctx = ctx_.get();
  int written = 0;
  bool ok = add_associated_data(ctx, ad);
  const std::uint8_t* from = ciphertext.data();
  for (const auto out : outs) {
    if (!ok || out.empty()) continue;
    ok = cipher_update(ctx, out.data(), from, out.size());
    from += out.size();
  }
  std::array<std::uint8_t, kTagSize> tag{};
  std::copy_n(ciphertext.data() + total, kTagSize, tag.begin());
  std::array<std::uint8_t, 16> tail{};
  ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_TAG, static_cast<int>(kTagSize), tag.data()) == 1 &&
       EVP_CipherFinal_ex(ctx, tail.data(), &written) == 1;
  if (!ok) {
    for (const auto out : outs) OPENSSL_cleanse(out.data(), out.size());
    return CryptoError::noise("decryption failed");
  }
  ++nonce_;
  return {};
}

}  // namespace tarn::crypto
