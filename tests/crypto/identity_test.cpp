// Hex text, identifiers, key pairs, pairing codes and the error texts.
#include "crypto/identity.hpp"

#include <deque>

#include <gtest/gtest.h>

#include "crypto/hex.hpp"
#include "crypto/primitives.hpp"

namespace tarn::crypto {
namespace {

// Hands out scripted 32-bit little-endian draws, then fails.
class ScriptedRandom final : public RandomSource {
 public:
  explicit ScriptedRandom(std::deque<std::uint32_t> draws) : draws_(std::move(draws)) {}
  // Serves requests of exactly 4 bytes. Any other size fails as an exhausted script does, so code
  // that draws differently is noticed instead of getting misaligned numbers.
  CryptoResult<void> fill(std::span<std::uint8_t> out) override {
    if (draws_.empty() || out.size() != 4) return CryptoError::random("script exhausted");
    const std::uint32_t draw = draws_.front();
    draws_.pop_front();
    // Lowest byte first: 42 is written as 2a 00 00 00.
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(draw >> (8 * i));
    return {};
  }
  // Lets a test work out how many draws were consumed.
  std::size_t left() const { return draws_.size(); }

 private:
  std::deque<std::uint32_t> draws_;
};

TEST(Hex, EncodesLowercaseHighNibbleFirst) {
  // 0x0f must give "0f": this checks both that the leading zero stays and that the nibbles are not
  // swapped.
  const std::uint8_t bytes[] = {0x00, 0x0f, 0xab};
  EXPECT_EQ(encode_hex(bytes), "000fab");
  EXPECT_EQ(encode_hex({}), "");
}

TEST(Hex, DecodesOnlyExactly64HexDigits) {
  const std::string lower(64, 'a');
  ASSERT_TRUE(decode_key_hex(lower));
  // Upper and lower case decode to the same key.
  EXPECT_EQ(decode_key_hex(std::string(64, 'A')), decode_key_hex(lower));
  EXPECT_EQ((*decode_key_hex(lower))[0], 0xaa);
  struct Case {
    const char* name;
    std::string text;
  };
  // The space, g and non-ASCII cases are all 64 bytes long (the accented letter takes two bytes,
  // plus 62), so they pass a length check and must be refused for their characters.
  const Case bad[] = {
      {"63 digits", std::string(63, 'a')},
      {"65 digits", std::string(65, 'a')},
      {"a space", std::string(63, 'a') + " "},
      {"a g", "g" + std::string(63, 'a')},
      {"a non-ASCII letter", "\xc3\xa9" + std::string(62, 'a')},
      {"empty", ""},
  };
  for (const Case& c : bad) EXPECT_FALSE(decode_key_hex(c.text)) << c.name;
}

TEST(Identity, NewIdIs16LowercaseHexDigits) {
  // Ids are random, so several are drawn; 16 digits stand for 8 bytes, and a dropped leading zero
  // would show as a shorter text.
  for (int i = 0; i < 20; ++i) {
    const auto id = new_id();
    ASSERT_TRUE(id);
    EXPECT_EQ(id->size(), 16u);
    EXPECT_EQ(id->find_first_not_of("0123456789abcdef"), std::string::npos) << *id;
  }
}

TEST(Identity, KeyPairsAreFreshAndConsistent) {
  const auto first = generate_keypair();
  const auto second = generate_keypair();
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->public_key, second->public_key);
  EXPECT_FALSE(first->secret == second->secret);
  // The public key must be the one derived from the secret, not merely some valid key.
  EXPECT_EQ(*x25519_public_key(first->secret), first->public_key);
  // RFC 7748's first Diffie-Hellman example: Alice's key pair.
  const auto alice = decode_hex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
  const auto pair = keypair_from_secret(SecretKey(std::span<const std::uint8_t, 32>(alice->data(), 32)));
  EXPECT_EQ(encode_hex(pair->public_key), "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
}

TEST(PairingCode, DrawBoundaries) {
  struct Case {
    const char* name;
    std::deque<std::uint32_t> draws;
    const char* code;
    std::size_t draws_used;
  };
  // A code is the draw modulo 1,000,000, padded to six digits. Draws from 4,294,000,000 up are
  // thrown away, as that is the largest multiple of a million below 2^32. Keeping them would give
  // the codes 000000 to 967295 one more draw each than the rest. In the third case two draws are
  // rejected and 123,456,789 leaves 456789.
  const Case cases[] = {
      {"largest accepted draw", {4'293'999'999u}, "999999", 1},
      {"first rejected draw is redrawn", {4'294'000'000u, 42}, "000042", 2},
      {"largest 32-bit draw is redrawn", {4'294'967'295u, 4'294'000'000u, 123'456'789u}, "456789", 3},
      {"zero", {0}, "000000", 1},
      {"multiple of a million", {7'000'000u}, "000000", 1},
      {"leading zeros kept", {99'999u}, "099999", 1},
  };
  for (const Case& c : cases) {
    ScriptedRandom random(c.draws);
    const auto code = generate_pairing_code(random);
    ASSERT_TRUE(code) << c.name;
    EXPECT_EQ(*code, c.code) << c.name;
    // Counts the draws taken, so a rejected draw must be replaced by exactly one new draw.
    EXPECT_EQ(c.draws.size() - random.left(), c.draws_used) << c.name;
  }
}

TEST(PairingCode, RandomFailureIsRandomError) {
  // With an empty script the very first draw fails, and the error must reach the caller instead of
  // a code.
  ScriptedRandom random({});
  const auto code = generate_pairing_code(random);
  ASSERT_FALSE(code);
  EXPECT_EQ(code.error().to_string(), "randomness unavailable: script exhausted");
}

TEST(PairingCode, SystemCodesAreSixDigits) {
  for (int i = 0; i < 50; ++i) {
    const auto code = generate_pairing_code();
    ASSERT_TRUE(code);
    // A code such as 000042 must keep its zeros to pass.
    EXPECT_EQ(code->size(), 6u);
    EXPECT_EQ(code->find_first_not_of("0123456789"), std::string::npos);
  }
}

TEST(CryptoErrorText, DisplayAndDebugForms) {
  // Noise, pairing and randomness errors get a prefix in to_string, protocol errors do not; debug
  // gives the kind's name with the text in quotes.
  EXPECT_EQ(CryptoError::noise("decryption failed").to_string(), "noise: decryption failed");
  EXPECT_EQ(CryptoError::spake("BadSide").to_string(), "pairing: BadSide");
  EXPECT_EQ(CryptoError::random("no entropy").to_string(), "randomness unavailable: no entropy");
  EXPECT_EQ(CryptoError::protocol("empty frame").to_string(), "empty frame");
  EXPECT_EQ(CryptoError::spake("WrongLength").debug(), "Spake(\"WrongLength\")");
  EXPECT_EQ(CryptoError::protocol("bad chunk flag").debug(), "Protocol(\"bad chunk flag\")");
}

}  // namespace
}  // namespace tarn::crypto
