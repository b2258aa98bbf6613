// The relay's control protocol: the desktop's hello, and the messages the
// relay sends (registered, open, error), each one JSON object whose only key
// names the message.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>

#include "common/doc_read.hpp"
#include "common/read_error.hpp"
#include "common/result.hpp"
#include "crypto/bytes.hpp"

namespace tarn::server {

// What a relayed connection is for: a device session or a pairing.
enum class RelayPurpose { Session, Pair };

// "Session" or "Pair", as the log names it.
std::string_view debug_name(RelayPurpose purpose);

// {"registered":{}}: the relay accepted the desktop's proof.
struct RelayRegistered {
  friend bool operator==(const RelayRegistered&, const RelayRegistered&) = default;
};

// {"open":{"token":"…","purpose":"pair"}}: a device waits at the relay under `token`.
struct RelayOpen {
  std::string token;
  RelayPurpose purpose = RelayPurpose::Session;
  friend bool operator==(const RelayOpen&, const RelayOpen&) = default;
};

// {"error":{"reason":"…"}}.
struct RelayError {
  std::string reason;
  friend bool operator==(const RelayError&, const RelayError&) = default;
};

using FromRelay = std::variant<RelayRegistered, RelayOpen, RelayError>;

// Reads one control text. Keys a message does not know are skipped; a
// missing or repeated field, an unknown message or purpose, anything but one
// object with one key, and text after it are errors. Never throws.
Result<FromRelay, json::ReadError> parse_from_relay(std::string_view text);

// {"hello":{"desktop":"<64 lowercase hex digits>"}}, compact.
std::string relay_hello(const crypto::PublicKey& desktop_key);

// The text with control characters (C0, DEL, C1) written as \n, \r, \t, \0
// or \u{hex} and invalid UTF-8 as U+FFFD, so that the relay's words can go
// into a log line without forging or hiding lines.
std::string escape_controls(std::string_view text);

}  // namespace tarn::server

namespace tarn::json {

template <>
struct DocEnum<server::RelayPurpose> {
  static constexpr std::array<std::string_view, 2> names = {"session", "pair"};
};

template <>
struct DocRecord<server::RelayOpen> {
  using R = server::RelayOpen;
  static constexpr std::string_view description = "struct variant FromRelay::Open";
  static constexpr auto fields = std::tuple{Field{"token", &R::token}, Field{"purpose", &R::purpose}};
};

template <>
struct DocRecord<server::RelayError> {
  using R = server::RelayError;
  static constexpr std::string_view description = "struct variant FromRelay::Error";
  static constexpr auto fields = std::tuple{Field{"reason", &R::reason}};
};

}  // namespace tarn::json
