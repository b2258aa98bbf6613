// The fake League client's server: one io_context on one thread, one
// coroutine per connection, Beast for HTTP and the WebSocket.
#include "support/fake_lcu.hpp"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <exception>
#include <thread>

#include <openssl/evp.h>
#include <openssl/ssl.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace tarn::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

constexpr auto kUseTuple = asio::as_tuple(asio::use_awaitable);
constexpr std::string_view kSubscribeMessage = R"([5,"OnJsonApiEvent"])";
constexpr std::uint64_t kMaxRequestBody = 64 * 1024 * 1024;

std::string basic_authorization(const std::string& token) {
  const std::string credentials = "riot:" + token;
  std::string encoded(4 * ((credentials.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                                     reinterpret_cast<const unsigned char*>(credentials.data()),
                                     static_cast<int>(credentials.size()));
  encoded.resize(static_cast<std::size_t>(length));
  return "Basic " + encoded;
}

void report_failure(std::exception_ptr failure) {
  if (!failure) return;
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "fake League client: %s\n", ex.what());
  }
}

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

ReceivedRequest to_received(const http::request<http::string_body>& request) {
  ReceivedRequest received;
  received.method = request.method_string();
  received.target = request.target();
  for (const auto& field : request) received.headers.emplace_back(field.name_string(), field.value());
  received.body = request.body();
  return received;
}

std::string key_of(std::string_view method, std::string_view target) {
  return std::string(method) + " " + std::string(target);
}

}  // namespace

FakeAnswer respond(std::uint16_t status, std::string body) {
  FakeAnswer answer;
  answer.status = status;
  answer.body = std::move(body);
  return answer;
}

std::optional<std::string> ReceivedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (beast::iequals(key, name)) return value;
  }
  return std::nullopt;
}

struct FakeLcu::Server {
  Server(FakeLcu& owner, const PemIdentity& identity) : owner(owner) {
    tls.use_certificate_chain(asio::buffer(identity.certificate_pem));
    tls.use_private_key(asio::buffer(identity.private_key_pem), asio::ssl::context::pem);
    if (owner.options_.token) expected_authorization = basic_authorization(*owner.options_.token);
    thread = std::thread([this] { io.run(); });
  }

  // Runs the function on the server's thread and waits for it.
  template <class Function>
  auto run_here(Function function) {
    return asio::post(io, asio::use_future(std::move(function))).get();
  }

  ~Server() {
    run_here([this] { close_everything(); });
    work.reset();
    io.stop();
    thread.join();
  }

  std::uint16_t listen(std::uint16_t port) {
    auto listener = std::make_shared<tcp::acceptor>(io);
    const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
    listener->open(endpoint.protocol());
    listener->set_option(tcp::acceptor::reuse_address(true));
    listener->bind(endpoint);
    listener->listen();
    acceptor = listener;
    asio::co_spawn(io, accept_loop(listener), report_failure);
    return listener->local_endpoint().port();
  }

  void close_everything() {
    if (acceptor) acceptor->close();
    acceptor.reset();
    for (const auto& weak : links) {
      if (auto link = weak.lock()) link->close();
    }
    links.clear();
  }

  void push(Push push) {
    asio::post(io, [this, push = std::move(push)]() mutable {
      // Dropping concerns the connected client only, never the next one.
      if (push.kind == Push::Kind::Drop && !event_link) return;
      pushes.push_back(std::move(push));
      if (event_link) event_link->timer.cancel();
    });
  }

  bool authorized(const ReceivedRequest& request) const {
    return !expected_authorization || request.header("Authorization") == expected_authorization;
  }

  asio::awaitable<void> accept_loop(std::shared_ptr<tcp::acceptor> listener) {
    for (;;) {
      auto [error, socket] = co_await listener->async_accept(kUseTuple);
      if (error) co_return;
      owner.update([&] { ++owner.connections_; });
      asio::co_spawn(io, serve(std::move(socket)), report_failure);
    }
  }

  std::shared_ptr<Link> open_link() {
    std::erase_if(links, [](const std::weak_ptr<Link>& link) { return link.expired(); });
    auto link = std::make_shared<Link>(io.get_executor());
    links.push_back(link);
    return link;
  }

  template <class Stream>
  static std::function<void()> closer(const std::shared_ptr<Stream>& stream) {
    return [weak = std::weak_ptr<Stream>(stream)] {
      if (auto stream = weak.lock()) beast::get_lowest_layer(*stream).close();
    };
  }

  asio::awaitable<void> serve(tcp::socket socket) {
    auto link = open_link();
    if (!owner.options_.tls) {
      auto stream = std::make_shared<beast::tcp_stream>(std::move(socket));
      link->close_socket = closer(stream);
      co_await serve_http(stream, link);
      co_return;
    }
    using TlsStream = beast::ssl_stream<beast::tcp_stream>;
    auto stream = std::make_shared<TlsStream>(beast::tcp_stream(std::move(socket)), tls);
    link->close_socket = closer(stream);
    auto [error] = co_await stream->async_handshake(asio::ssl::stream_base::server, kUseTuple);
    if (error) co_return;
    const char* server_name = SSL_get_servername(stream->native_handle(), TLSEXT_NAMETYPE_host_name);
    owner.update([&] {
      ++owner.handshakes_;
      owner.server_names_.emplace_back(server_name ? server_name : "");
    });
    co_await serve_http(stream, link);
  }

  template <class Stream>
  asio::awaitable<void> serve_http(std::shared_ptr<Stream> stream, std::shared_ptr<Link> link) {
    beast::flat_buffer buffer;
    for (;;) {
      http::request_parser<http::string_body> parser;
      parser.body_limit(kMaxRequestBody);
      auto [error, read] = co_await http::async_read(*stream, buffer, parser, kUseTuple);
      if (error) co_return;
      auto request = parser.release();
      if (websocket::is_upgrade(request)) {
        co_await serve_events(stream, std::move(request), link);
        co_return;
      }
      ReceivedRequest received = to_received(request);
      const bool allowed = authorized(received);
      owner.record(received);
      const FakeAnswer reply = allowed ? owner.answer_for(received)
                                       : respond(401, R"({"httpStatus":401,"message":"Unauthorized"})");
      if (!co_await send(*stream, reply, request.keep_alive(), *link)) co_return;
    }
  }

  // Sends the answer; false when the connection is to end.
  template <class Stream>
  asio::awaitable<bool> send(Stream& stream, const FakeAnswer& reply, bool keep_alive, Link& link) {
    if (reply.delay.count() > 0) {
      link.timer.expires_after(reply.delay);
      co_await link.timer.async_wait(kUseTuple);
      if (link.closed) co_return false;
    }
    http::response<http::string_body> response;
    response.version(11);
    response.result(reply.status);
    response.keep_alive(keep_alive);
    for (const auto& [name, value] : reply.headers) response.insert(name, value);
    response.body() = reply.body;

    if (reply.stall_body) {
      response.content_length(reply.body.size() + 1024);
      http::response_serializer<http::string_body> serializer(response);
      auto [head_error, head] = co_await http::async_write_header(stream, serializer, kUseTuple);
      if (head_error) co_return false;
      auto [body_error, sent] = co_await asio::async_write(stream, asio::buffer(reply.body), kUseTuple);
      if (body_error) co_return false;
      // Hold the connection until the client gives up on it.
      char byte = 0;
      for (;;) {
        auto [error, read] = co_await stream.async_read_some(asio::buffer(&byte, 1), kUseTuple);
        if (error) co_return false;
      }
    }

    response.prepare_payload();
    auto [error, written] = co_await http::async_write(stream, response, kUseTuple);
    co_return !error && response.keep_alive();
  }

  template <class Stream>
  asio::awaitable<void> serve_events(std::shared_ptr<Stream> stream, http::request<http::string_body> request,
                                     std::shared_ptr<Link> link) {
    using Socket = websocket::stream<Stream>;
    const ReceivedRequest received = to_received(request);
    owner.record(received);
    if (!authorized(received)) {
      co_await send(*stream, respond(401, R"({"httpStatus":401,"message":"Unauthorized"})"), false, *link);
      co_return;
    }

    // The WebSocket takes the stream over; from here on closing goes through it.
    auto socket = std::make_shared<Socket>(std::move(*stream));
    link->close_socket = closer(socket);
    socket->control_callback([this](websocket::frame_type kind, beast::string_view payload) {
      using Kind = ReceivedFrame::Kind;
      const Kind frame_kind = kind == websocket::frame_type::ping   ? Kind::Ping
                              : kind == websocket::frame_type::pong ? Kind::Pong
                                                                    : Kind::Close;
      owner.record_frame({frame_kind, std::string(payload)});
    });
    auto [accept_error] = co_await socket->async_accept(request, kUseTuple);
    if (accept_error) co_return;

    owner.update([&] {
      owner.frames_.clear();
      ++owner.event_connections_;
      owner.event_client_open_ = true;
    });
    event_link = link;
    asio::co_spawn(io, write_pushes(socket, link), report_failure);

    for (;;) {
      beast::flat_buffer buffer;
      auto [error, read] = co_await socket->async_read(buffer, kUseTuple);
      if (error) break;
      const auto kind = socket->got_text() ? ReceivedFrame::Kind::Text : ReceivedFrame::Kind::Binary;
      owner.record_frame({kind, beast::buffers_to_string(buffer.data())});
    }

    link->close();
    if (event_link == link) {
      event_link.reset();
      owner.update([&] { owner.event_client_open_ = false; });
    }
  }

  template <class Socket>
  asio::awaitable<void> write_pushes(std::shared_ptr<Socket> socket, std::shared_ptr<Link> link) {
    for (;;) {
      while (pushes.empty()) {
        link->timer.expires_at(asio::steady_timer::time_point::max());
        co_await link->timer.async_wait(kUseTuple);
        if (link->closed) co_return;
      }
      Push next = std::move(pushes.front());
      pushes.pop_front();
      boost::system::error_code error;
      switch (next.kind) {
        case Push::Kind::Text:
        case Push::Kind::Binary: {
          socket->text(next.kind == Push::Kind::Text);
          std::tie(error, std::ignore) = co_await socket->async_write(asio::buffer(next.payload), kUseTuple);
          break;
        }
        case Push::Kind::Ping:
          std::tie(error) = co_await socket->async_ping(websocket::ping_data(next.payload), kUseTuple);
          break;
        case Push::Kind::Close: {
          websocket::close_reason reason(next.code);
          reason.reason = next.payload;
          std::tie(error) = co_await socket->async_close(reason, kUseTuple);
          co_return;
        }
        case Push::Kind::Drop:
          link->close();
          co_return;
        case Push::Kind::Raw:
          std::tie(error, std::ignore) =
              co_await asio::async_write(socket->next_layer(), asio::buffer(next.payload), kUseTuple);
          break;
      }
      if (error) co_return;
    }
  }

  FakeLcu& owner;
  asio::ssl::context tls{asio::ssl::context::tls_server};
  std::optional<std::string> expected_authorization;
  // Everything below belongs to the server's thread. The io_context outlives
  // the objects bound to it, and the TLS context the streams in its coroutines.
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  std::shared_ptr<tcp::acceptor> acceptor;
  std::vector<std::weak_ptr<Link>> links;
  std::deque<Push> pushes;
  std::shared_ptr<Link> event_link;
  std::thread thread;
};

FakeLcu::FakeLcu(FakeLcuOptions options) : options_(std::move(options)), port_(options_.port) {
  const CertificateNames names = names_of(options_.certificate);
  const PemIdentity identity = options_.certificate == ServerCertificate::ForeignRoot
                                   ? TestAuthority("Foreign Test Root").issue(names)
                                   : authority_.issue(names);
  server_ = std::make_unique<Server>(*this, identity);
  start();
}

FakeLcu::~FakeLcu() { server_.reset(); }

std::string FakeLcu::base_url() const {
  return std::string(options_.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

lcu::Credentials FakeLcu::credentials() const {
  lcu::Credentials credentials;
  credentials.base_url = base_url();
  credentials.token = options_.token.value_or("");
  return credentials;
}

void FakeLcu::answer(std::string method, std::string target, FakeAnswer answer) {
  this->answer(std::move(method), std::move(target), Responder([answer](const ReceivedRequest&) { return answer; }));
}

void FakeLcu::answer(std::string method, std::string target, Responder responder) {
  std::lock_guard lock(mutex_);
  scripts_[key_of(method, target)].standing = std::move(responder);
}

void FakeLcu::answer_once(std::string method, std::string target, FakeAnswer answer) {
  std::lock_guard lock(mutex_);
  scripts_[key_of(method, target)].once.push_back(std::move(answer));
}

FakeAnswer FakeLcu::answer_for(const ReceivedRequest& request) {
  const std::string key = key_of(request.method, request.target);
  Responder responder;
  {
    std::lock_guard lock(mutex_);
    const auto script = scripts_.find(key);
    if (script != scripts_.end()) {
      if (!script->second.once.empty()) {
        FakeAnswer next = std::move(script->second.once.front());
        script->second.once.erase(script->second.once.begin());
        return next;
      }
      responder = script->second.standing;
    }
  }
  if (responder) return responder(request);
  return respond(404, R"({"httpStatus":404,"message":"nothing scripted for )" + key + R"("})");
}

void FakeLcu::record(ReceivedRequest request) {
  update([&] { requests_.push_back(std::move(request)); });
}

void FakeLcu::record_frame(ReceivedFrame frame) {
  update([&] { frames_.push_back(std::move(frame)); });
}

template <class Change>
void FakeLcu::update(Change change) {
  {
    std::lock_guard lock(mutex_);
    change();
  }
  changed_.notify_all();
}

template <class Predicate>
bool FakeLcu::wait(std::chrono::milliseconds timeout, Predicate predicate) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, predicate);
}

std::vector<ReceivedRequest> FakeLcu::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void FakeLcu::clear_requests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

bool FakeLcu::wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const {
  return wait(timeout, [&] { return requests_.size() >= count; });
}

std::size_t FakeLcu::connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

std::size_t FakeLcu::handshakes() const {
  std::lock_guard lock(mutex_);
  return handshakes_;
}

std::vector<std::string> FakeLcu::server_names() const {
  std::lock_guard lock(mutex_);
  return server_names_;
}

bool FakeLcu::wait_for_event_client(std::chrono::milliseconds timeout) const {
  return wait(timeout, [&] { return event_client_open_; });
}

void FakeLcu::push_text(std::string text) { server_->push({Push::Kind::Text, std::move(text)}); }
void FakeLcu::push_binary(std::string bytes) { server_->push({Push::Kind::Binary, std::move(bytes)}); }
void FakeLcu::push_ping(std::string payload) { server_->push({Push::Kind::Ping, std::move(payload)}); }
void FakeLcu::push_close(std::uint16_t code, std::string reason) {
  server_->push({Push::Kind::Close, std::move(reason), code});
}
void FakeLcu::drop_event_client() { server_->push({Push::Kind::Drop, {}}); }
void FakeLcu::push_raw(std::string bytes) { server_->push({Push::Kind::Raw, std::move(bytes)}); }

std::size_t FakeLcu::event_connections() const {
  std::lock_guard lock(mutex_);
  return event_connections_;
}

std::vector<ReceivedFrame> FakeLcu::event_frames() const {
  std::lock_guard lock(mutex_);
  return frames_;
}

bool FakeLcu::wait_for_event_frames(std::size_t count, std::chrono::milliseconds timeout) const {
  return wait(timeout, [&] { return frames_.size() >= count; });
}

bool FakeLcu::subscribed() const {
  std::lock_guard lock(mutex_);
  return !frames_.empty() && frames_.front() == ReceivedFrame{ReceivedFrame::Kind::Text, std::string(kSubscribeMessage)};
}

void FakeLcu::stop() {
  server_->run_here([this] { server_->close_everything(); });
}

void FakeLcu::start() {
  port_ = server_->run_here([this] { return server_->listen(port_); });
}

}  // namespace tarn::testing
