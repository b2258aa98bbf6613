// Construction and display texts of LcuError.
#include "lcu/error.hpp"

namespace tarn::lcu {

// These factories fill only the kind and text through the private constructor; method and path
// stay empty and the status stays 0.
LcuError LcuError::http(std::string detail) { return {Kind::Http, std::move(detail)}; }
LcuError LcuError::websocket(std::string detail) { return {Kind::WebSocket, std::move(detail)}; }
LcuError LcuError::tls(std::string detail) { return {Kind::Tls, std::move(detail)}; }
LcuError LcuError::json(std::string detail) { return {Kind::Json, std::move(detail)}; }
LcuError LcuError::other(std::string text) { return {Kind::Other, std::move(text)}; }

LcuError LcuError::status(std::string method, std::string path, std::uint16_t status, std::string message) {
  // The message goes into the text shared by all kinds, so message() returns it without the
  // request details.
  LcuError error(Kind::Status, std::move(message));
  error.method_ = std::move(method);
  error.path_ = std::move(path);
  error.status_ = status;
  return error;
}

std::string LcuError::to_string() const {
  switch (kind_) {
    case Kind::Http: return "http: " + text_;
    case Kind::WebSocket: return "websocket: " + text_;
    case Kind::Tls: return "tls: " + text_;
    case Kind::Json: return "json: " + text_;
    // For example, GET, /a, 404 and "gone" give "GET /a returned 404: gone"; an empty message
    // leaves the trailing colon and space.
    case Kind::Status: return fmt::format("{} {} returned {}: {}", method_, path_, status_, text_);
    case Kind::Other: return text_;
  }
  // Each enumerator returns above; this keeps any other value from running off the end.
  return text_;
}

}  // namespace tarn::lcu
