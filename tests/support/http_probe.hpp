// A raw HTTP client for tests of the device server: sends bytes exactly as
// given on a new loopback connection and returns what came back, so that
// tests can send requests no well-behaved client would.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarn::testing {

struct HttpReply {
  bool connected = false;
  // The server closed the connection (or, when reading only the head, the
  // head arrived) within the time limit.
  bool finished = false;
  unsigned status = 0;
  std::string head;  // status line and headers, without the blank line
  std::string body;  // everything after the blank line

  // The first value of the header (any case), or empty.
  std::string header(std::string_view name) const;
  bool has_header(std::string_view name) const;
};

enum class ReadUntil { Close, Head };

// Connects to 127.0.0.1:port, writes `request`, and reads until the server
// closes the connection or, with ReadUntil::Head, the head is complete.
HttpReply http_exchange(std::uint16_t port, const std::string& request, ReadUntil until = ReadUntil::Close,
                   std::chrono::milliseconds limit = std::chrono::seconds(5));

// "{method} {target} HTTP/1.1" with Host and "Connection: close".
std::string request_text(std::string_view method, std::string_view target, std::string_view extra_headers = {});

// GET of the target, read to the close.
HttpReply http_get(std::uint16_t port, std::string_view target);

// A WebSocket opening handshake for the target, with the given protocol version.
std::string websocket_upgrade_request(std::string_view target, std::string_view version = "13");

}  // namespace tarn::testing
