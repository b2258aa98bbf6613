// LcuError: every failure of the League client layer, with the texts that
// logs and users see.
#pragma once

#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "common/result.hpp"

namespace tarn::lcu {

class LcuError {
 public:
  enum class Kind { Http, WebSocket, Tls, Json, Status, Other };

  // An empty Other error: Result<T, LcuError>::error() builds one when asked
  // for the error of a value.
  LcuError() : kind_(Kind::Other) {}

  // `detail` is the underlying client's own error text.
  static LcuError http(std::string detail);
  static LcuError websocket(std::string detail);
  static LcuError tls(std::string detail);
  static LcuError json(std::string detail);
  // The League client answered outside 200 to 299.
  static LcuError status(std::string method, std::string path, std::uint16_t status, std::string message);
  static LcuError other(std::string text);

  Kind kind() const { return kind_; }

  // For the Status kind: what was asked and what the client answered.
  const std::string& method() const { return method_; }
  const std::string& path() const { return path_; }
  std::uint16_t status_code() const { return status_; }
  const std::string& message() const { return text_; }

  // "http: …", "websocket: …", "tls: …", "json: …",
  // "{method} {path} returned {status}: {message}", or the bare text.
  std::string to_string() const;

  friend bool operator==(const LcuError&, const LcuError&) = default;

 private:
  LcuError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

  Kind kind_;
  std::string text_;
  std::string method_;
  std::string path_;
  std::uint16_t status_ = 0;
};

template <class T>
using LcuResult = Result<T, LcuError>;

}  // namespace tarn::lcu

template <>
struct fmt::formatter<tarn::lcu::LcuError> : fmt::formatter<std::string> {
  auto format(const tarn::lcu::LcuError& error, fmt::format_context& ctx) const {
    return fmt::formatter<std::string>::format(error.to_string(), ctx);
  }
};
