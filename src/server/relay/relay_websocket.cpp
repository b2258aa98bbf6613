// Opening WebSockets to the relay on Beast: name lookup, connection, TLS with
// the peer, host and server-name checks Beast leaves to its users, and the
// upgrade, all within one time limit.
#include "server/relay/relay_websocket.hpp"

#include <chrono>
#include <optional>
#include <tuple>

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "lcu/tls.hpp"
#include "lcu/url.hpp"

namespace tarn::server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using ErrorCode = boost::system::error_code;

// Makes an awaited operation return its error as the first element of a tuple instead of throwing
// it.
constexpr auto kUseTuple = asio::as_tuple(asio::use_awaitable);
constexpr std::uint64_t kMaxMessageBytes = 131072;

using PlainWs = websocket::stream<beast::tcp_stream>;
using TlsWs = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

RelayWebSocket::ControlFrame control_frame(websocket::frame_type kind) {
  switch (kind) {
    case websocket::frame_type::ping: return RelayWebSocket::ControlFrame::Ping;
    case websocket::frame_type::pong: return RelayWebSocket::ControlFrame::Pong;
    default: return RelayWebSocket::ControlFrame::Close;
  }
}

// Wraps an already upgraded stream, plain or TLS, so that the rest of the client needs no
// template. The control callback captures `this`, so the object must stay where it was built;
// upgrade creates it on the heap for that reason.
template <class Ws>
class BeastRelayWebSocket final : public RelayWebSocket {
 public:
  explicit BeastRelayWebSocket(Ws ws) : ws_(std::move(ws)) {
    // A larger incoming message fails the read instead of growing the caller's buffer without
    // bound.
    ws_.read_message_max(kMaxMessageBytes);
    // Each message goes out as one frame, not cut up to the size of the write buffer.
    ws_.auto_fragment(false);
    // Beast's own handshake, idle and keep-alive timers are off, so no operation here ends by
    // itself on a silent relay. Whoever uses the socket must bound its waits and call cut() when
    // they run out, as the relayed pump does.
    ws_.set_option(websocket::stream_base::timeout{websocket::stream_base::none(), websocket::stream_base::none(),
                                                   false});
    ws_.control_callback([this](websocket::frame_type kind, beast::string_view) {
      // Looked up at each frame, so on_control may set or replace the callback after construction;
      // until then control frames go unreported.
      if (callback_) callback_(control_frame(kind));
    });
  }

  asio::awaitable<Read> read(beast::flat_buffer& buffer) override {
    auto [error, size] = co_await ws_.async_read(buffer, kUseTuple);
    std::ignore = size;
    // The message kind means something only after a successful read; on an error `text` stays
    // false.
    co_return Read{error, !error && ws_.got_text()};
  }

  asio::awaitable<ErrorCode> write(asio::const_buffer data, bool text) override {
    // Sets the kind of the message about to be written. It is state of the stream, so one write
    // must finish before the next begins.
    ws_.text(text);
    auto [error, size] = co_await ws_.async_write(data, kUseTuple);
    std::ignore = size;
    co_return error;
  }

  asio::awaitable<ErrorCode> ping() override {
    const websocket::ping_data empty;
    auto [error] = co_await ws_.async_ping(empty, kUseTuple);
    co_return error;
  }

  asio::awaitable<ErrorCode> close(websocket::close_reason reason) override {
    auto [error] = co_await ws_.async_close(reason, kUseTuple);
    co_return error;
  }

  void on_control(std::function<void(ControlFrame)> callback) override { callback_ = std::move(callback); }

  void cut() override {
    ErrorCode ignored;
    // Goes below TLS and WebSocket straight to the TCP socket, so neither layer says goodbye. The
    // error is dropped because the socket may already be closed: a guard can cut first and the end
    // of the writer again.
    beast::get_lowest_layer(ws_).socket().close(ignored);
  }

  asio::any_io_executor executor() override { return ws_.get_executor(); }

 private:
  Ws ws_;
  std::function<void(ControlFrame)> callback_;
};

// The chain must verify on the trusted roots and the relay's certificate must
// name the host (OpenSSL's own checks, which report a mismatch by name). Host
// names also go out as the server name; IP literals must not (RFC 6066).
Result<void, std::string> prepare_tls(beast::ssl_stream<beast::tcp_stream>& stream, const std::string& host) {
  SSL* ssl = stream.native_handle();
  stream.set_verify_mode(asio::ssl::verify_peer);
  if (lcu::is_ip_literal(host)) {
    // An address is matched against the certificate's IP entries, not its DNS names. This branch
    // returns before the server name is set.
    if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str()) != 1) {
      return std::string("cannot check the relay's address");
    }
    return {};
  }
  // A wildcard must fill a whole label: "*.example.com" still matches "relay.example.com", but
  // "re*.example.com" does not.
  SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  if (SSL_set1_host(ssl, host.c_str()) != 1) return std::string("cannot check the relay's host name");
  // A server that hosts several names picks its certificate by this one; without it the relay
  // could present a certificate for another host.
  if (SSL_set_tlsext_host_name(ssl, host.c_str()) != 1) return std::string("cannot set the TLS server name");
  return {};
}

// The name lookup, bounded by the deadline.
asio::awaitable<Result<tcp::resolver::results_type, std::string>> resolve(const lcu::UrlTarget& target,
                                                                          std::chrono::steady_clock::time_point deadline) {
  const auto executor = co_await asio::this_coro::executor;
  tcp::resolver resolver(executor);
  asio::steady_timer timer(executor, deadline);
  // Lookup and timer start together, and the first to finish has the other cancelled. The deferred
  // token hands both to the group unstarted.
  auto group = asio::experimental::make_parallel_group(resolver.async_resolve(target.host, target.port, asio::deferred),
                                                       timer.async_wait(asio::deferred));
  auto [order, error, results, timer_error] =
      co_await group.async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
  // `order` lists the operations by completion: 0 is the lookup, 1 the timer. If the timer came
  // first, the lookup's error would only speak of a cancellation, so the time-out gets its own
  // text.
  if (order[0] == 1) co_return std::string("timed out looking up ") + target.host;
  std::ignore = timer_error;
  if (error) co_return error.message();
  co_return std::move(results);
}

// The last step for both kinds of stream. It takes the stream by value and, on success, moves it
// into the wrapper; on failure the stream dies here and the connection closes with it.
template <class Ws>
asio::awaitable<Result<std::unique_ptr<RelayWebSocket>, std::string>> upgrade(Ws ws, const lcu::UrlTarget& target) {
  auto [error] = co_await ws.async_handshake(target.host_header, target.resource, kUseTuple);
  if (error) co_return error.message();
  // Lifts the deadline set for opening. Left in place, it would cut a working connection once the
  // limit had passed, ten seconds after the start by default.
  beast::get_lowest_layer(ws).expires_never();
  co_return std::make_unique<BeastRelayWebSocket<Ws>>(std::move(ws));
}

}  // namespace

Result<RelayTls, std::string> RelayTls::make(const std::optional<std::string>& trusted_root_pem) {
  // The context's constructor throws when OpenSSL fails, while the calls after it fill `error`;
  // both ways end as a text result.
  try {
    auto context = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
    ErrorCode error;
    if (trusted_root_pem) {
      // The default paths are not loaded in this case, so a certificate issued under a system root
      // fails to verify.
      context->add_certificate_authority(asio::buffer(*trusted_root_pem), error);
    } else {
      context->set_default_verify_paths(error);
    }
    if (error) return "unusable trust store: " + error.message();
    context->set_verify_mode(asio::ssl::verify_peer, error);
    if (error) return error.message();
    return RelayTls(std::move(context));
  } catch (const std::exception& ex) {
    return std::string(ex.what());
  }
}

// Goes through parsing, lookup, connection, TLS for wss, and the upgrade, and stops at the first
// failure with its text. The coroutine owns `url` but only refers to `tls`, so the caller must
// keep that alive until the result is there.
asio::awaitable<Result<std::unique_ptr<RelayWebSocket>, std::string>> open_relay_websocket(std::string url,
                                                                                         const RelayTls& tls,
                                                                                         RelayTimings::Duration limit) {
  auto target = lcu::parse_url_target(url, "ws", "wss");
  if (!target) co_return std::move(target.error());
  // A fixed point in time rather than a wait per step: with a limit of 10 seconds, a lookup that
  // takes 3 leaves 7 for everything after it.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto endpoints = co_await resolve(*target, deadline);
  if (!endpoints) co_return std::move(endpoints.error());

  const auto executor = co_await asio::this_coro::executor;
  beast::tcp_stream tcp_stream(executor);
  // One deadline for the connection, the TLS handshake and the upgrade.
  tcp_stream.expires_at(deadline);
  // Tries the looked-up addresses in turn until one accepts.
  auto [connect_error, endpoint] = co_await tcp_stream.async_connect(*endpoints, kUseTuple);
  std::ignore = endpoint;
  if (connect_error) co_return connect_error.message();
  ErrorCode ignored;
  // Sends small messages at once instead of holding them back to be joined. A failure here costs
  // only delay, so it does not end the attempt.
  tcp_stream.socket().set_option(tcp::no_delay(true), ignored);

  if (!target->tls) {
    // The deadline moves along with the stream, so it also covers the upgrade; the TLS path relies
    // on the same.
    PlainWs ws(std::move(tcp_stream));
    auto opened = co_await upgrade(std::move(ws), *target);
    co_return opened;
  }

  beast::ssl_stream<beast::tcp_stream> tls_stream(std::move(tcp_stream), tls.context());
  // Must come before the handshake, which is when OpenSSL checks the chain and the name and sends
  // the server name.
  if (auto prepared = prepare_tls(tls_stream, target->host); !prepared) co_return std::move(prepared.error());
  auto [handshake_error] = co_await tls_stream.async_handshake(asio::ssl::stream_base::client, kUseTuple);
  if (handshake_error) {
    // Needs the TLS handle as the failed handshake left it, so the text is made before the stream
    // is destroyed.
    co_return lcu::TlsConnector::describe_handshake_failure(tls_stream.native_handle(), handshake_error.message());
  }
  TlsWs ws(std::move(tls_stream));
  auto opened = co_await upgrade(std::move(ws), *target);
  co_return opened;
}

}  // namespace tarn::server
