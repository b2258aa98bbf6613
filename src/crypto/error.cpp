// Display and debug texts of CryptoError.
#include "crypto/error.hpp"

#include <ostream>

#include <fmt/format.h>

#include "common/text.hpp"

namespace tarn::crypto {

// Gives a CryptoError two text forms, both chosen by kind_: to_string puts a plain prefix before
// the detail, as in "noise: decryption failed", while debug names the kind and quotes the detail.
// Streaming an error uses the debug form.
std::string CryptoError::to_string() const {
  switch (kind_) {
    case Kind::Noise: return fmt::format("noise: {}", detail_);
    case Kind::Spake: return fmt::format("pairing: {}", detail_);
    case Kind::Random: return fmt::format("randomness unavailable: {}", detail_);
    case Kind::Protocol: return detail_;
  }
  // Reached only if kind_ holds none of the enumerators, since each case returns.
  return detail_;
}

std::string CryptoError::debug() const {
  const char* name = "Protocol";
  switch (kind_) {
    case Kind::Noise: name = "Noise"; break;
    case Kind::Spake: name = "Spake"; break;
    case Kind::Random: name = "Random"; break;
    case Kind::Protocol: name = "Protocol"; break;
  }
  return fmt::format("{}({})", name, quote_debug(detail_));
}

std::ostream& operator<<(std::ostream& out, const CryptoError& error) { return out << error.debug(); }

}  // namespace tarn::crypto
