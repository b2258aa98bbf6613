// HTTP/1.1 exchanges over Beast: the URL, one deadline for everything from
// resolving to the last byte of the body, TLS through the League trust, and
// the pool of idle kept-alive connections. The only Beast code of the clients.
#include "lcu/http_client.hpp"

#include "lcu/resolve.hpp"
#include "lcu/url.hpp"

#include <exception>
#include <mutex>
#include <utility>
#include <variant>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/execution/context_as.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/query.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

namespace tarn::lcu {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;
using Request = http::request<http::string_body>;

constexpr auto kUseTuple = asio::as_tuple(asio::use_awaitable);
// Answers are held whole in memory; this bounds what a misbehaving peer can make us hold.
constexpr std::uint64_t kMaxBodyBytes = 64 * 1024 * 1024;
constexpr std::size_t kMaxIdleConnections = 16;

http::verb to_verb(Method method) {
  switch (method) {
    case Method::Get: return http::verb::get;
    case Method::Post: return http::verb::post;
    case Method::Put: return http::verb::put;
    case Method::Patch: return http::verb::patch;
    case Method::Delete: return http::verb::delete_;
  }
  return http::verb::get;
}

Request make_request(Method method, const UrlTarget& target, const std::optional<std::string>& authorization,
                     std::optional<std::string> json_body) {
  Request request(to_verb(method), target.resource, 11);
  request.set(http::field::host, target.host_header);
  if (authorization) request.set(http::field::authorization, *authorization);
  if (json_body) {
    request.set(http::field::content_type, "application/json");
    request.body() = std::move(*json_body);
  }
  // Content-Length where a body is due; none for a body-less GET or DELETE.
  request.prepare_payload();
  return request;
}

// The ways a peer ends a connection; on a kept-alive connection before any
// byte of the answer they mean the server dropped it while it lay idle.
bool closed_by_peer(const error_code& error) {
  return error == http::error::end_of_stream || error == asio::error::eof ||
         error == asio::error::connection_reset || error == asio::error::connection_aborted ||
         error == asio::error::broken_pipe || error == asio::ssl::error::stream_truncated;
}

using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

// One connection with its read buffer; its stream works on a strand of its own.
class Connection {
 public:
  Connection(asio::any_io_executor executor, const TlsConnector* tls)
      : tls_(tls ? std::optional<TlsConnector>(*tls) : std::nullopt), stream_(make_stream(std::move(executor), tls)) {}

  beast::tcp_stream& tcp() {
    return std::visit([](auto& stream) -> beast::tcp_stream& { return beast::get_lowest_layer(stream); }, stream_);
  }
  asio::any_io_executor executor() { return tcp().get_executor(); }
  TlsStream* tls_stream() { return std::get_if<TlsStream>(&stream_); }

  // Whether an idle connection can still carry a request: nothing may arrive
  // on it between answers, so an end of stream, a TLS alert or stray bytes
  // waiting to be read all mean the server is done with it.
  bool looks_open() {
    auto& socket = tcp().socket();
    error_code error;
    socket.non_blocking(true, error);
    if (error) return false;
    char byte = 0;
    socket.receive(asio::buffer(&byte, 1), tcp::socket::message_peek, error);
    error_code ignored;
    socket.non_blocking(false, ignored);
    return error == asio::error::would_block;
  }
  const TlsConnector& tls_connector() const { return *tls_; }

  template <class Function>
  decltype(auto) visit(Function&& function) {
    return std::visit(std::forward<Function>(function), stream_);
  }

  beast::flat_buffer buffer;

 private:
  static std::variant<PlainStream, TlsStream> make_stream(asio::any_io_executor executor, const TlsConnector* tls) {
    if (tls) return std::variant<PlainStream, TlsStream>(std::in_place_type<TlsStream>, executor, tls->context());
    return std::variant<PlainStream, TlsStream>(std::in_place_type<PlainStream>, executor);
  }

  std::optional<TlsConnector> tls_;  // keeps the TLS context alive as long as the stream
  std::variant<PlainStream, TlsStream> stream_;
};

// Idle kept-alive connections, newest last, keyed by origin and by the
// io_context their sockets belong to.
class Pool {
 public:
  std::shared_ptr<Connection> take(const std::string& origin, const asio::execution_context* context) {
    std::lock_guard lock(mutex_);
    for (auto it = idle_.rbegin(); it != idle_.rend(); ++it) {
      if (it->origin == origin && it->context == context) {
        auto connection = std::move(it->connection);
        idle_.erase(std::next(it).base());
        return connection;
      }
    }
    return nullptr;
  }

  void put(std::string origin, const asio::execution_context* context, std::shared_ptr<Connection> connection) {
    std::shared_ptr<Connection> evicted;  // closed outside the lock
    std::lock_guard lock(mutex_);
    idle_.push_back({std::move(origin), context, std::move(connection)});
    if (idle_.size() > kMaxIdleConnections) {
      evicted = std::move(idle_.front().connection);
      idle_.erase(idle_.begin());
    }
  }

 private:
  struct Idle {
    std::string origin;
    const asio::execution_context* context;
    std::shared_ptr<Connection> connection;
  };

  std::mutex mutex_;
  std::vector<Idle> idle_;
};

// Whether sending the request again cannot change more than sending it once.
bool is_idempotent(Method method) {
  return method == Method::Get || method == Method::Put || method == Method::Delete;
}

// The newest idle connection to the origin that still looks open; those
// found closed are dropped on the way.
std::shared_ptr<Connection> take_open(Pool& pool, const std::string& origin, const asio::execution_context* context) {
  for (;;) {
    auto connection = pool.take(origin, context);
    if (!connection || connection->looks_open()) return connection;
  }
}

// How one try on one connection went.
struct Attempt {
  Result<HttpResponse, std::string> outcome{boost::system::in_place_error, std::string()};
  // The peer closed the connection before any byte of an answer came.
  bool unanswered = false;
  // Every byte of the request was handed to the connection.
  bool written = false;
  // The answer was read completely and the connection may carry another request.
  bool reusable = false;
};

Attempt failed(std::string text, bool unanswered = false) {
  Attempt attempt;
  attempt.outcome = Result<HttpResponse, std::string>(boost::system::in_place_error, std::move(text));
  attempt.unanswered = unanswered;
  return attempt;
}

asio::awaitable<Result<void, std::string>> open(Connection& connection, const UrlTarget& target,
                                                Clock::time_point deadline) {
  auto endpoints = co_await resolve_until(target, deadline);
  if (!endpoints) co_return endpoints.error();

  connection.tcp().expires_at(deadline);
  auto [connect_error, endpoint] = co_await connection.tcp().async_connect(*endpoints, kUseTuple);
  if (connect_error) co_return step_error("connect", connect_error);
  // Requests are small writes answered at once: Nagle's wait for the
  // previous write's acknowledgement would only delay them.
  boost::system::error_code ignored;
  connection.tcp().socket().set_option(tcp::no_delay(true), ignored);

  if (TlsStream* tls = connection.tls_stream()) {
    auto prepared = connection.tls_connector().prepare(*tls, target.host);
    if (!prepared) co_return "TLS handshake: " + prepared.error();
    auto [handshake_error] = co_await tls->async_handshake(asio::ssl::stream_base::client, kUseTuple);
    if (handshake_error == beast::error::timeout) co_return step_error("TLS handshake", handshake_error);
    if (handshake_error) {
      co_return "TLS handshake: " + TlsConnector::describe_handshake_failure(tls->native_handle(),
                                                                            handshake_error.message());
    }
  }
  co_return Result<void, std::string>{};
}

bool is_success(unsigned status) { return status >= 200 && status <= 299; }

template <class Stream>
asio::awaitable<Attempt> exchange(Stream& stream, beast::flat_buffer& buffer, const Request& request,
                                  bool read_error_bodies) {
  auto [write_error, written] = co_await http::async_write(stream, request, kUseTuple);
  if (write_error) co_return failed(step_error("write", write_error), closed_by_peer(write_error));

  http::response_parser<http::string_body> parser;
  parser.body_limit(kMaxBodyBytes);
  auto [head_error, head] = co_await http::async_read_header(stream, buffer, parser, kUseTuple);
  if (head_error) {
    const bool nothing_came = !parser.got_some() && buffer.size() == 0;
    Attempt attempt = failed(step_error("read", head_error), nothing_came && closed_by_peer(head_error));
    attempt.written = true;
    co_return attempt;
  }
  auto& response = parser.get();
  if (!read_error_bodies && !is_success(response.result_int())) {
    // The rest of the answer is left unread, so the connection cannot carry another request.
    Attempt attempt;
    attempt.outcome = HttpResponse{static_cast<std::uint16_t>(response.result_int()), std::string()};
    co_return attempt;
  }
  if (!parser.is_done()) {
    auto [read_error, read] = co_await http::async_read(stream, buffer, parser, kUseTuple);
    if (read_error) co_return failed(step_error("read", read_error));
  }

  Attempt attempt;
  // Bytes beyond the answer would be read as the next answer: such a
  // connection is not used again.
  attempt.reusable = response.keep_alive() && !parser.need_eof() && buffer.size() == 0;
  attempt.outcome = HttpResponse{static_cast<std::uint16_t>(response.result_int()), std::move(response.body())};
  co_return attempt;
}

// Runs on the connection's strand, so that the stream's own timer handlers
// never race the exchange.
asio::awaitable<Attempt> attempt_on(std::shared_ptr<Connection> connection, const UrlTarget& target,
                                    const Request& request, Clock::time_point deadline, bool fresh,
                                    bool read_error_bodies) {
  try {
    if (fresh) {
      auto opened = co_await open(*connection, target, deadline);
      if (!opened) co_return failed(std::move(opened.error()));
    }
    connection->tcp().expires_at(deadline);
    Attempt attempt =
        co_await connection->visit([&](auto& stream) { return exchange(stream, connection->buffer, request, read_error_bodies); });
    connection->tcp().expires_never();
    co_return attempt;
  } catch (const std::exception& ex) {
    co_return failed(ex.what());
  }
}

}  // namespace

namespace detail {

struct HttpClientState {
  explicit HttpClientState(HttpClientConfig config) : config(std::move(config)) {}
  HttpClientConfig config;
  Pool pool;
};

}  // namespace detail

namespace {

asio::awaitable<Result<HttpResponse, std::string>> perform(std::shared_ptr<detail::HttpClientState> state,
                                                           Method method, std::string url,
                                                           std::optional<std::string> json_body) {
  try {
    const auto deadline = Clock::now() + state->config.time_limit;
    auto target = parse_url_target(url, "http", "https");
    if (!target) co_return target.error();
    const Request request = make_request(method, *target, state->config.authorization, std::move(json_body));

    const auto executor = co_await asio::this_coro::executor;
    const asio::execution_context* context =
        &asio::query(executor, asio::execution::context_as<asio::execution_context&>);
    const TlsConnector* tls = target->tls ? &state->config.tls : nullptr;

    bool may_reuse = true;
    for (;;) {
      auto connection = may_reuse ? take_open(state->pool, target->origin, context) : nullptr;
      const bool reused = connection != nullptr;
      if (!connection) connection = std::make_shared<Connection>(asio::make_strand(executor), tls);

      Attempt attempt = co_await asio::co_spawn(
          connection->executor(),
          attempt_on(connection, *target, request, deadline, !reused, state->config.read_error_bodies),
          asio::use_awaitable);
      if (attempt.outcome && attempt.reusable) state->pool.put(target->origin, context, std::move(connection));
      // The server may have read and acted on a request it did not answer;
      // only a request that cannot take effect twice goes out again.
      if (reused && attempt.unanswered && (!attempt.written || is_idempotent(method))) {
        may_reuse = false;
        continue;
      }
      co_return std::move(attempt.outcome);
    }
  } catch (const std::exception& ex) {
    co_return std::string(ex.what());
  }
}

}  // namespace

HttpClient::HttpClient(HttpClientConfig config)
    : state_(std::make_shared<detail::HttpClientState>(std::move(config))) {}

HttpClient HttpClient::with_own_pool() const { return HttpClient(state_->config); }

boost::asio::awaitable<Result<HttpResponse, std::string>> HttpClient::send(Method method, std::string url,
                                                                           std::optional<std::string> json_body) const {
  return perform(state_, method, std::move(url), std::move(json_body));
}

}  // namespace tarn::lcu
