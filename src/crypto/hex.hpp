// Hexadecimal text of byte strings.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "crypto/bytes.hpp"

namespace tarn::crypto {

// Two lowercase digits per byte, high nibble first, no separators.
std::string encode_hex(ByteView bytes);

// The bytes of a text of hexadecimal digit pairs (either case); nothing when
// the length is odd or any character is not a hexadecimal digit.
std::optional<Bytes> decode_hex(std::string_view text);

// The 32 bytes of exactly 64 hexadecimal digits (either case), or nothing.
std::optional<PublicKey> decode_key_hex(std::string_view text);

}  // namespace tarn::crypto
