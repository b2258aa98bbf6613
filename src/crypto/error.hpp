// CryptoError: every failure of the cryptography component, with the texts
// that logs and wrapping errors show.
#pragma once

#include <iosfwd>
#include <string>

#include "common/result.hpp"

namespace tarn::crypto {

class CryptoError {
 public:
  enum class Kind { Noise, Spake, Random, Protocol };

  // An empty Protocol error, so that Result can build one when asked.
  CryptoError() : kind_(Kind::Protocol) {}

  static CryptoError noise(std::string detail) { return {Kind::Noise, std::move(detail)}; }
  static CryptoError spake(std::string detail) { return {Kind::Spake, std::move(detail)}; }
  static CryptoError random(std::string detail) { return {Kind::Random, std::move(detail)}; }
  static CryptoError protocol(std::string text) { return {Kind::Protocol, std::move(text)}; }

  Kind kind() const { return kind_; }
  // The inner text alone ("decryption failed", "WrongLength", ...).
  const std::string& detail() const { return detail_; }

  // "noise: {}", "pairing: {}", "randomness unavailable: {}" or the bare text.
  std::string to_string() const;
  // The variant and its content: Noise("…"), Spake("…"), Random("…"), Protocol("…").
  std::string debug() const;

  friend bool operator==(const CryptoError&, const CryptoError&) = default;

 private:
  CryptoError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}

  Kind kind_;
  std::string detail_;
};

// The debug form, for test output.
std::ostream& operator<<(std::ostream& out, const CryptoError& error);

template <class T>
using CryptoResult = Result<T, CryptoError>;

}  // namespace tarn::crypto
