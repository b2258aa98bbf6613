// Inside the fake League client: the server that its public class drives.
// Its work is split by job, one translation unit each, so that Beast's
// composed operations are compiled apart and once per stream type:
//   fake_lcu_listener.cpp  listening, accepting, the TLS handshake, stopping
//   fake_lcu_rest.cpp      reading requests and writing scripted answers
//   fake_lcu_events.cpp    the event WebSocket and the frames the test pushes
// Only these files include this header.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include "support/fake_lcu.hpp"

namespace tarn::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

namespace fake_lcu {

using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;
using HttpRequest = http::request<http::string_body>;

// What the server holds of one connection so that stop() can end it.
struct Link {
  explicit Link(asio::any_io_executor executor) : timer(std::move(executor)) {}

  void close() {
    closed = true;
    timer.cancel();
    if (close_socket) close_socket();
  }

  // Waits out answer delays, and wakes the event session's writer.
  asio::steady_timer timer;
  std::function<void()> close_socket;
  bool closed = false;
};

// A frame or an action the test asked the event session to send.
struct Push {
  enum class Kind { Text, Binary, Ping, Close, Drop, Raw };
  Kind kind;
  std::string payload;
  std::uint16_t code = 1000;
};

// Closes the lowest layer of a stream that may already be gone.
template <class Stream>
std::function<void()> closer(const std::shared_ptr<Stream>& stream) {
  return [weak = std::weak_ptr<Stream>(stream)] {
    if (auto stream = weak.lock()) beast::get_lowest_layer(*stream).close();
  };
}

// The request as the log keeps it: method, target and body as received.
ReceivedRequest to_received(const HttpRequest& request);

void report_failure(std::exception_ptr failure);

}  // namespace fake_lcu

struct FakeLcu::Server {
  using Link = fake_lcu::Link;
  using Push = fake_lcu::Push;

  Server(FakeLcu& owner, const PemIdentity& identity);
  ~Server();

  // Runs the function on the server's thread and waits for it.
  template <class Function>
  auto run_here(Function function) {
    return asio::post(io, asio::use_future(std::move(function))).get();
  }

  // Listener (fake_lcu_listener.cpp).
  std::uint16_t listen(std::uint16_t port);
  void close_everything();
  asio::awaitable<void> accept_loop(std::shared_ptr<asio::ip::tcp::acceptor> listener);
  asio::awaitable<void> serve(asio::ip::tcp::socket socket);
  std::shared_ptr<Link> open_link();
  bool authorized(const ReceivedRequest& request) const;

  // REST (fake_lcu_rest.cpp), for PlainStream and TlsStream.
  template <class Stream>
  asio::awaitable<void> serve_http(std::shared_ptr<Stream> stream, std::shared_ptr<Link> link);
  // Sends the answer; false when the connection is to end.
  template <class Stream>
  asio::awaitable<bool> send(Stream& stream, const FakeAnswer& reply, bool keep_alive, Link& link);

  // Event WebSocket (fake_lcu_events.cpp), for PlainStream and TlsStream.
  void push(Push push);
  template <class Stream>
  asio::awaitable<void> serve_events(std::shared_ptr<Stream> stream, fake_lcu::HttpRequest request,
                                     std::shared_ptr<Link> link);

  FakeLcu& owner;
  asio::ssl::context tls{asio::ssl::context::tls_server};
  std::optional<std::string> expected_authorization;
  // Everything below belongs to the server's thread. The io_context outlives
  // the objects bound to it, and the TLS context the streams in its coroutines.
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  std::shared_ptr<asio::ip::tcp::acceptor> acceptor;
  std::vector<std::weak_ptr<Link>> links;
  std::deque<Push> pushes;
  std::shared_ptr<Link> event_link;
  std::thread thread;
};

template <class Change>
void FakeLcu::update(Change change) {
  {
    std::lock_guard lock(mutex_);
    change();
  }
  changed_.notify_all();
}

}  // namespace tarn::testing
