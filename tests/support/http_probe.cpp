/*
 * Sends one request over a fresh loopback connection and splits the raw answer into status, head
 * and body. http_exchange runs a coroutine on its own io_context, collects bytes until the close,
 * the end of the head or the time limit, and hands them to split_reply. The request builders only
 * produce text, so callers can alter it or write their own. Failures are not thrown by the socket
 * calls but show in the reply's `connected` and `finished` flags.
 */
#include "support/http_probe.hpp"

#include <algorithm>
#include <cctype>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

namespace tarn::testing {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// The length check comes first because std::equal would otherwise read past the end of a shorter
// `b`. The casts matter because std::tolower is undefined for negative char values.
bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Without a blank line everything received counts as head and the body stays empty. The status is
// read from offset 9, just after "HTTP/1.1 ", and stays 0 if the answer is too short or does not
// start like HTTP/1.
void split_reply(HttpReply& reply, const std::string& received) {
  const auto end = received.find("\r\n\r\n");
  reply.head = received.substr(0, end);
  if (end != std::string::npos) reply.body = received.substr(end + 4);
  if (reply.head.rfind("HTTP/1.", 0) == 0 && reply.head.size() >= 12) {
    reply.status = static_cast<unsigned>(std::stoul(reply.head.substr(9, 3)));
  }
}

}  // namespace

// Lines without a colon, such as the status line, are passed over. Leading spaces are dropped from
// the value; an absent header and an empty one both give an empty string.
std::string HttpReply::header(std::string_view name) const {
  std::string_view rest(head);
  while (!rest.empty()) {
    const auto line_end = rest.find("\r\n");
    const std::string_view line = rest.substr(0, line_end);
    const auto colon = line.find(':');
    if (colon != std::string_view::npos && same_name(line.substr(0, colon), name)) {
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      return std::string(value);
    }
    // The last line has no line end, and adding 2 to npos would wrap around.
    if (line_end == std::string_view::npos) break;
    rest.remove_prefix(line_end + 2);
  }
  return {};
}

bool HttpReply::has_header(std::string_view name) const { return !header(name).empty(); }

HttpReply http_exchange(std::uint16_t port, const std::string& request, ReadUntil until, std::chrono::milliseconds limit) {
  asio::io_context io;
  tcp::socket socket(io);
  HttpReply reply;
  std::string received;
  // The captures are references, so the coroutine may only run while this function's locals exist;
  // run_for below keeps it within that span. as_tuple delivers errors as values in place of
  // exceptions.
  auto talk = [&]() -> asio::awaitable<void> {
    auto [connect_error] = co_await socket.async_connect({asio::ip::make_address("127.0.0.1"), port},
                                                         asio::as_tuple(asio::use_awaitable));
    if (connect_error) co_return;
    reply.connected = true;
    auto [write_error, written] =
        co_await asio::async_write(socket, asio::buffer(request), asio::as_tuple(asio::use_awaitable));
    std::ignore = written;
    for (;;) {
      char chunk[4096];
      auto [read_error, read] = co_await socket.async_read_some(asio::buffer(chunk), asio::as_tuple(asio::use_awaitable));
      received.append(chunk, read);
      if (read_error) break;
      // Searches all bytes so far, since the blank line may be split between two reads.
      if (until == ReadUntil::Head && received.find("\r\n\r\n") != std::string::npos) break;
    }
    // Reached after a close or any other read error too, but not when the time limit cuts the loop
    // off.
    reply.finished = true;
  };
  asio::co_spawn(io, talk, asio::detached);
  io.run_for(limit);
  split_reply(reply, received);
  return reply;
}

// Each extra header must bring its own "\r\n", as in "X-Test: 1\r\n", or it would run into the
// Connection line.
std::string request_text(std::string_view method, std::string_view target, std::string_view extra_headers) {
  std::string text;
  text.append(method).append(" ").append(target).append(" HTTP/1.1\r\nHost: 127.0.0.1\r\n");
  text.append(extra_headers);
  text.append("Connection: close\r\n\r\n");
  return text;
}

HttpReply http_get(std::uint16_t port, std::string_view target) { return http_exchange(port, request_text("GET", target)); }

// A server that accepts the upgrade keeps the connection open, so read the answer with
// ReadUntil::Head; reading to the close would wait for the time limit.
std::string websocket_upgrade_request(std::string_view target, std::string_view version) {
  std::string text;
  text.append("GET ").append(target).append(" HTTP/1.1\r\nHost: 127.0.0.1\r\n");
  text.append("Upgrade: websocket\r\nConnection: Upgrade\r\n");
  text.append("Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n");
  text.append("Sec-WebSocket-Version: ").append(version).append("\r\n\r\n");
  return text;
}

}  // namespace tarn::testing
