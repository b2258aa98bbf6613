// A paired device as the store remembers it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "crypto/bytes.hpp"

namespace tarn::server {

struct Device {
  std::string id;    // 16 lowercase hexadecimal digits
  std::string name;  // cleaned as the store cleans it
  crypto::PublicKey public_key{};
  std::uint64_t paired_at = 0;  // Unix seconds
  std::optional<std::uint64_t> last_seen;

  friend bool operator==(const Device&, const Device&) = default;
};

}  // namespace tarn::server
