// The transport cipher against OpenSSL's own ChaCha20-Poly1305 AEAD: the same
// bytes and tags at every length where the keystream, the Poly1305 padding or
// the in-place rest of a long message change course, and the refusals.
#include "crypto/cipher_state.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>

namespace tarn::crypto {
namespace {

SecretKey test_key() {
  std::array<std::uint8_t, kKeySize> bytes{};
  for (std::size_t i = 0; i < kKeySize; ++i) bytes[i] = static_cast<std::uint8_t>(0x80 + i);
  return SecretKey(std::span<const std::uint8_t, kKeySize>(bytes));
}

Bytes pattern_of(std::size_t size, std::uint8_t seed) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 253);
  return bytes;
}

// Both ends of one direction, under the test key.
struct KeyedPair {
  KeyedPair() {
    sender.initialize_key(key);
    receiver.initialize_key(key);
  }
  SecretKey key = test_key();
  CipherState sender;
  CipherState receiver;
};

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// OpenSSL's combined cipher under the Noise nonce: 4 zero bytes, then the
// counter little-endian. Ciphertext then tag.
Bytes reference_seal(const SecretKey& key, std::uint64_t nonce, ByteView ad, ByteView plaintext) {
  std::uint8_t iv[12] = {};
  for (int i = 0; i < 8; ++i) iv[4 + i] = static_cast<std::uint8_t>(nonce >> (8 * i));
  const std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
  Bytes out(plaintext.size() + kTagSize);
  int written = 0;
  EXPECT_EQ(EVP_EncryptInit_ex(ctx.get(), EVP_chacha20_poly1305(), nullptr, key.data(), iv), 1);
  if (!ad.empty()) {
    EXPECT_EQ(EVP_EncryptUpdate(ctx.get(), nullptr, &written, ad.data(), static_cast<int>(ad.size())), 1);
  }
  if (!plaintext.empty()) {
    EXPECT_EQ(EVP_EncryptUpdate(ctx.get(), out.data(), &written, plaintext.data(), static_cast<int>(plaintext.size())),
              1);
  }
  EXPECT_EQ(EVP_EncryptFinal_ex(ctx.get(), out.data() + plaintext.size(), &written), 1);
  EXPECT_EQ(EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, kTagSize, out.data() + plaintext.size()), 1);
  return out;
}

TEST(CipherState, SealsAndOpensAsTheCombinedCipherDoesAtEveryLength) {
  // Lengths around the Poly1305 block (16) and its runs of eight (128), the
  // ChaCha20 block (64) and batch (1,024), the end of the keystream drawn with
  // the Poly1305 key (1,984), and a long frame.
  const std::size_t lengths[] = {0,    1,    15,   16,   17,   63,   64,   65,    127,   128,   129,  1023,
                                 1024, 1025, 1983, 1984, 1985, 2047, 2048, 2049, 16'385, 65'519};
  // No associated data (transport), a handshake hash (32), and lengths that
  // leave it padded.
  const std::size_t ad_lengths[] = {0, 1, 12, 32, 33};
  KeyedPair pair;
  auto& [key, sender, receiver] = pair;
  std::uint64_t nonce = 0;
  for (const std::size_t ad_length : ad_lengths) {
    for (const std::size_t length : lengths) {
      SCOPED_TRACE("ad " + std::to_string(ad_length) + ", plaintext " + std::to_string(length));
      const Bytes ad = pattern_of(ad_length, 0x33);
      const Bytes plaintext = pattern_of(length, static_cast<std::uint8_t>(length));
      Bytes sealed(length + kTagSize);
      ASSERT_TRUE(sender.seal(ad, {plaintext}, sealed));
      EXPECT_EQ(sealed, reference_seal(key, nonce, ad, plaintext));
      Bytes opened(length, 0xee);
      ASSERT_TRUE(receiver.open(ad, sealed, {std::span(opened)}));
      EXPECT_EQ(opened, plaintext);
      ++nonce;
      EXPECT_EQ(sender.nonce(), nonce);
      EXPECT_EQ(receiver.nonce(), nonce);
    }
  }
}

// A message sealed from several parts, or sealed in place, and opened across
// several outputs (as the channel opens a flag byte and its chunk), whatever
// the split points: before, at and after the end of the drawn keystream.
TEST(CipherState, PartsAndOutputsSplitAnywhereGiveTheSameMessage) {
  constexpr std::size_t kLength = 5000;
  const std::size_t splits[] = {0, 1, 64, 1983, 1984, 1985, 4999, kLength};
  const Bytes plaintext = pattern_of(kLength, 9);
  KeyedPair pair;
  auto& [key, sender, receiver] = pair;
  std::uint64_t nonce = 0;
  for (const std::size_t split : splits) {
    SCOPED_TRACE(split);
    const Bytes expected = reference_seal(key, nonce++, {}, plaintext);
    const ByteView whole(plaintext);
    Bytes sealed(kLength + kTagSize);
    ASSERT_TRUE(sender.seal({}, {whole.first(split), whole.subspan(split)}, sealed));
    EXPECT_EQ(sealed, expected);

    Bytes first(split);
    Bytes second(kLength - split);
    ASSERT_TRUE(receiver.open({}, sealed, {std::span(first), std::span(second)}));
    first.insert(first.end(), second.begin(), second.end());
    EXPECT_EQ(first, plaintext);

    // In place: the plaintext already at the start of the output.
    Bytes in_place = plaintext;
    in_place.resize(kLength + kTagSize);
    ASSERT_TRUE(sender.seal({}, {ByteView(in_place).first(kLength)}, in_place));
    EXPECT_EQ(in_place, reference_seal(key, nonce++, {}, plaintext));
    Bytes opened(kLength);
    ASSERT_TRUE(receiver.open({}, in_place, {std::span(opened)}));
    EXPECT_EQ(opened, plaintext);
  }
}

// Any changed byte, short or long message, in the first bytes, past the
// drawn keystream or in the tag, fails without output and without moving the
// counter; the unchanged message then still opens.
TEST(CipherState, AnAlteredMessageFailsAndLeavesTheCounter) {
  const SecretKey key = test_key();
  for (const std::size_t length : {std::size_t{1}, std::size_t{100}, std::size_t{3000}}) {
    const Bytes plaintext = pattern_of(length, 1);
    CipherState sender;
    sender.initialize_key(key);
    Bytes sealed(length + kTagSize);
    ASSERT_TRUE(sender.seal({}, {plaintext}, sealed));
    for (const std::size_t at : {std::size_t{0}, length - 1, length, length + kTagSize - 1}) {
      SCOPED_TRACE("length " + std::to_string(length) + ", byte " + std::to_string(at));
      CipherState receiver;
      receiver.initialize_key(key);
      Bytes altered = sealed;
      altered[at] ^= 0x20;
      Bytes opened(length, 0xee);
      const auto refused = receiver.open({}, altered, {std::span(opened)});
      ASSERT_FALSE(refused);
      EXPECT_EQ(refused.error().to_string(), "noise: decryption failed");
      EXPECT_EQ(opened, Bytes(length, 0));
      EXPECT_EQ(receiver.nonce(), 0u);
      ASSERT_TRUE(receiver.open({}, sealed, {std::span(opened)}));
      EXPECT_EQ(opened, plaintext);
    }
  }
}

TEST(CipherState, RefusesWithoutKeyAndWrongSizes) {
  CipherState cipher;
  Bytes out(kTagSize + 1);
  const std::uint8_t one[] = {1};
  EXPECT_EQ(cipher.seal({}, {one}, out).error().to_string(), "noise: no cipher key");
  cipher.initialize_key(test_key());
  EXPECT_EQ(cipher.seal({}, {one}, std::span(out).first(kTagSize)).error().to_string(),
            "noise: output buffer size");
  EXPECT_EQ(cipher.open({}, ByteView(out).first(kTagSize - 1), {}).error().to_string(), "noise: message too short");
  Bytes opened(2);
  EXPECT_EQ(cipher.open({}, out, {std::span(opened)}).error().to_string(), "noise: output buffer size");
  EXPECT_EQ(cipher.nonce(), 0u);
}

}  // namespace
}  // namespace tarn::crypto
