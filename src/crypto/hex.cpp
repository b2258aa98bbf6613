// Hexadecimal encoding and decoding.
#include "crypto/hex.hpp"

#include <algorithm>

namespace tarn::crypto {
namespace {

// The value 0 to 15 of a digit, or -1 for any other character; 'c' and 'C' both give 12.
int nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string encode_hex(ByteView bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const std::uint8_t byte : bytes) {
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0x0f]);
  }
  return text;
}

std::optional<Bytes> decode_hex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  // Empty text passes the length check and yields an empty byte string, not nullopt.
  Bytes bytes(text.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const int high = nibble(text[2 * i]);
    const int low = nibble(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // Both digits are known to be 0 to 15 here, so the result fits a byte: "a7" gives 10 << 4 | 7
    // = 167.
    bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return bytes;
}

std::optional<PublicKey> decode_key_hex(std::string_view text) {
  // The copy below has no bound of its own; this exact length is what makes the decoded bytes fill
  // the key without overrunning it.
  if (text.size() != 2 * kKeySize) return std::nullopt;
  const auto bytes = decode_hex(text);
  if (!bytes) return std::nullopt;
  PublicKey key;
  std::copy(bytes->begin(), bytes->end(), key.begin());
  return key;
}

}  // namespace tarn::crypto
