// The fake League client's REST side: reading requests, logging them, and
// writing the scripted answers (delayed, stalled or whole).
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include "support/fake_lcu_server.hpp"

namespace tarn::testing {
namespace {

// Serves HTTP on one connection: serve_http reads a request, logs it, asks the owner for the
// scripted answer and passes that to send, repeating while send returns true. An upgrade request
// leaves the loop for serve_events and does not come back. The connection closes when these
// coroutines return and release the stream. The link lets a stop interrupt a delayed answer.
constexpr auto kUseTuple = asio::as_tuple(asio::use_awaitable);
// A larger body fails the read, so the connection ends with neither a log entry nor an answer.
constexpr std::uint64_t kMaxRequestBody = 64 * 1024 * 1024;

FakeAnswer unauthorized() { return respond(401, R"({"httpStatus":401,"message":"Unauthorized"})"); }

}  // namespace

ReceivedRequest fake_lcu::to_received(const HttpRequest& request) {
  ReceivedRequest received;
  received.method = request.method_string();
  received.target = request.target();
  for (const auto& field : request) received.headers.emplace_back(field.name_string(), field.value());
  received.body = request.body();
  return received;
}

template <class Stream>
asio::awaitable<void> FakeLcu::Server::serve_http(std::shared_ptr<Stream> stream, std::shared_ptr<Link> link) {
  // Lives across requests because a read may already take in bytes of the next one.
  beast::flat_buffer buffer;
  for (;;) {
    // A parser handles a single message, so each round needs a new one.
    http::request_parser<http::string_body> parser;
    parser.body_limit(kMaxRequestBody);
    auto [error, read] = co_await http::async_read(*stream, buffer, parser, kUseTuple);
    if (error) co_return;
    auto request = parser.release();
    // Decided by the headers alone, whatever the target; serve_events checks authorization and
    // logs for itself.
    if (beast::websocket::is_upgrade(request)) {
      co_await serve_events(stream, std::move(request), link);
      co_return;
    }
    ReceivedRequest received = fake_lcu::to_received(request);
    const bool allowed = authorized(received);
    // Logged before the answer is sent, so wait_for_requests can return while a delayed answer is
    // still pending.
    owner.record(received);
    // A refused request does not reach answer_for and so uses up no queued answer.
    const FakeAnswer reply = allowed ? owner.answer_for(received) : unauthorized();
    if (!co_await send(*stream, reply, request.keep_alive(), *link)) co_return;
  }
}

template <class Stream>
asio::awaitable<bool> FakeLcu::Server::send(Stream& stream, const FakeAnswer& reply, bool keep_alive, Link& link) {
  if (reply.delay.count() > 0) {
    link.timer.expires_after(reply.delay);
    co_await link.timer.async_wait(kUseTuple);
    // A stop cancels the timer, which ends the wait just as expiry does; the flag tells the two
    // apart.
    if (link.closed) co_return false;
  }
  http::response<http::string_body> response;
  response.version(11);
  response.result(reply.status);
  response.keep_alive(keep_alive);
  // insert keeps repeated names such as several Set-Cookie headers, where set would replace them.
  for (const auto& [name, value] : reply.headers) response.insert(name, value);
  response.body() = reply.body;

  if (reply.stall_body || reply.cut_body) {
    // A 200-byte body is announced as 1224 bytes, so the client keeps waiting for 1024 that do not
    // come.
    response.content_length(reply.body.size() + 1024);
    // The serializer writes the head alone; the body follows by hand.
    http::response_serializer<http::string_body> serializer(response);
    auto [head_error, head] = co_await http::async_write_header(stream, serializer, kUseTuple);
    if (head_error) co_return false;
    auto [body_error, sent] = co_await asio::async_write(stream, asio::buffer(reply.body), kUseTuple);
    if (body_error || reply.cut_body) co_return false;
    // Hold the connection until the client gives up on it.
    char byte = 0;
    // Incoming bytes are discarded; the read fails when the client disconnects or stop() closes
    // the socket.
    for (;;) {
      auto [error, read] = co_await stream.async_read_some(asio::buffer(&byte, 1), kUseTuple);
      if (error) co_return false;
    }
  }

  // Derives Content-Length from the body, so it has to follow the assignment above and stay out of
  // the stalled path.
  response.prepare_payload();
  auto [error, written] = co_await http::async_write(stream, response, kUseTuple);
  co_return !error && response.keep_alive();
}

// The template bodies are in this file, so both stream types are instantiated here for the
// listener and event code to link against.
template asio::awaitable<void> FakeLcu::Server::serve_http(std::shared_ptr<fake_lcu::PlainStream>,
                                                           std::shared_ptr<Link>);
template asio::awaitable<void> FakeLcu::Server::serve_http(std::shared_ptr<fake_lcu::TlsStream>,
                                                           std::shared_ptr<Link>);
template asio::awaitable<bool> FakeLcu::Server::send(fake_lcu::PlainStream&, const FakeAnswer&, bool, Link&);
template asio::awaitable<bool> FakeLcu::Server::send(fake_lcu::TlsStream&, const FakeAnswer&, bool, Link&);

}  // namespace tarn::testing
