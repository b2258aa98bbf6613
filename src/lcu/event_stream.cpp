// The event WebSocket over Beast: connect and subscribe, then read frames and
// keep the events the filter passes on. The only Beast code of the socket.
// Everything that touches the socket runs on one strand, the stream's timers'
// handlers included, whichever threads the caller's executor has; a caller
// whose executor has one thread is that strand already.
#include "lcu/event_stream.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <variant>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "lcu/client.hpp"
#include "lcu/tls.hpp"
#include "lcu/url.hpp"

namespace tarn::lcu {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using boost::system::error_code;

constexpr auto kUseTuple = asio::as_tuple(asio::use_awaitable);
// A champion-select event can be large; this only bounds what a broken peer
// can make us hold.
constexpr std::uint64_t kMaxMessageBytes = 256 * 1024 * 1024;
// Connecting has no limit of its own in the protocol, but a peer that accepts
// and then never completes its handshakes must not hold the supervisor forever.
constexpr std::chrono::seconds kHandshakeLimit{10};
// The closing handshake: time for the close frames and the end of the
// connection. On loopback this takes milliseconds; a peer that keeps the
// connection open beyond it is cut off.
constexpr std::chrono::seconds kClosingLimit{1};

}  // namespace

// The event socket's TCP stream. Its one difference from Beast's is the end:
// when the WebSocket layer tears the connection down (after the peer's close
// frame, or after failing the connection itself) it waits for the peer to
// end the connection, and a peer that never does would hold the session
// forever. From the start of the teardown the stream's time limit covers the
// TLS shutdown, and a timer ends the wait for the peer by closing the socket.
class EventTcpStream : public beast::tcp_stream {
 public:
  explicit EventTcpStream(beast::tcp_stream&& stream) : beast::tcp_stream(std::move(stream)) {}

  // Whether a teardown has begun: after a close frame, or when the WebSocket
  // layer failed the connection itself.
  bool closing() const { return closing_timer_ != nullptr; }

  // The teardown has ended, one way or the other.
  void end_closing() {
    if (closing_timer_) closing_timer_->cancel();
  }

  void limit_closing() {
    expires_after(kClosingLimit);
    closing_timer_ = std::make_shared<asio::steady_timer>(get_executor(), kClosingLimit);
    closing_timer_->async_wait([this, alive = std::weak_ptr<asio::steady_timer>(closing_timer_)](error_code error) {
      // The timer dies with the stream, so a live timer means a live stream.
      if (error || alive.expired()) return;
      error_code ignored;
      socket().close(ignored);
    });
  }

 private:
  std::shared_ptr<asio::steady_timer> closing_timer_;
};

// Found by the WebSocket layer through argument-dependent lookup, in place of
// Beast's own teardown for these stream types, which they then call.
template <class TeardownHandler>
void async_teardown(beast::role_type role, EventTcpStream& stream, TeardownHandler&& handler) {
  stream.limit_closing();
  beast::async_teardown(role, static_cast<beast::tcp_stream&>(stream), std::forward<TeardownHandler>(handler));
}

template <class TeardownHandler>
void async_teardown(beast::role_type role, beast::ssl_stream<EventTcpStream>& stream, TeardownHandler&& handler) {
  stream.next_layer().limit_closing();
  beast::async_teardown(role, stream, std::forward<TeardownHandler>(handler));
}

namespace {

using PlainSocket = websocket::stream<EventTcpStream>;
using TlsSocket = websocket::stream<beast::ssl_stream<EventTcpStream>>;

bool starts_with_any(const std::string& uri, const std::vector<std::string>& prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(),
                     [&](const std::string& prefix) { return uri.starts_with(prefix); });
}

// Ends of the connection that are not failures: the peer went away without a
// close frame. A peer that closes its socket with our bytes still unread
// resets the connection, and the reset can overtake its last frames.
bool is_end_of_connection(const error_code& error) {
  return error == asio::error::eof || error == asio::ssl::error::stream_truncated ||
         error == asio::error::connection_reset ||
         error == beast::http::error::end_of_stream;
}

}  // namespace

namespace detail {

// The open socket and what its handlers touch; used on its strand only.
struct EventConnection {
  template <class Socket, class Stream>
  EventConnection(std::in_place_type_t<Socket> type, Stream&& stream, std::optional<TlsConnector> tls)
      : tls(std::move(tls)), socket(type, std::forward<Stream>(stream)) {}

  EventTcpStream& tcp() {
    return std::visit([](auto& socket) -> EventTcpStream& { return beast::get_lowest_layer(socket); }, socket);
  }

  void configure(const std::string& authorization) {
    std::visit(
        [&](auto& socket) {
          socket.read_message_max(kMaxMessageBytes);
          socket.set_option(websocket::stream_base::decorator([authorization](websocket::request_type& request) {
            request.set(beast::http::field::authorization, authorization);
          }));
          // Called while a read is under way, so the connection is alive.
          socket.control_callback([this](websocket::frame_type kind, beast::string_view) {
            if (kind == websocket::frame_type::close) close_received = true;
          });
        },
        socket);
  }

  std::optional<TlsConnector> tls;  // keeps the TLS context alive as long as the socket
  std::variant<PlainSocket, TlsSocket> socket;
  beast::flat_buffer buffer;
  // The peer's close frame has come: the stream has ended, whatever the
  // closing handshake then gives.
  bool close_received = false;
};

}  // namespace detail

namespace {

using Connection = detail::EventConnection;

// What one read gave: a message in the buffer, or the error that ended reading.
struct FrameRead {
  error_code error;
  bool text = false;
  bool close_received = false;
  // The WebSocket layer failed the connection (a protocol violation) and
  // tore it down; the error is then the teardown's, which may look like a
  // mere end of the connection.
  bool failed_by_us = false;
};

// Runs on the connection's strand.
asio::awaitable<FrameRead> read_frame(std::shared_ptr<Connection> connection) {
  try {
    connection->buffer.clear();
    auto [error, text] = co_await std::visit(
        [&](auto& socket) -> asio::awaitable<std::pair<error_code, bool>> {
          auto [read_error, bytes] = co_await socket.async_read(connection->buffer, kUseTuple);
          co_return std::pair{read_error, socket.got_text()};
        },
        connection->socket);
    if (!error) co_return FrameRead{error, text};
    auto& tcp = connection->tcp();
    tcp.end_closing();
    co_return FrameRead{error, text, connection->close_received, !connection->close_received && tcp.closing()};
  } catch (const std::exception&) {
    co_return FrameRead{asio::error::fault, false, connection->close_received};
  }
}

// Connects, authenticates and subscribes; runs on the strand that the
// connection's socket will keep.
asio::awaitable<LcuResult<std::shared_ptr<Connection>>> open_connection(UrlTarget target, std::string authorization,
                                                                       TlsConnector tls) {
  try {
    const auto executor = co_await asio::this_coro::executor;
    tcp::resolver resolver(executor);
    beast::tcp_stream tcp_stream(executor);
    tcp_stream.expires_after(kHandshakeLimit);
    auto [resolve_error, endpoints] = co_await resolver.async_resolve(target.host, target.port, kUseTuple);
    if (resolve_error) co_return LcuError::websocket("resolve: " + resolve_error.message());
    if (auto [error, endpoint] = co_await tcp_stream.async_connect(endpoints, kUseTuple); error) {
      co_return LcuError::websocket("connect: " + error.message());
    }
    boost::system::error_code ignored;
    tcp_stream.socket().set_option(tcp::no_delay(true), ignored);

    std::shared_ptr<Connection> connection;
    if (target.tls) {
      beast::ssl_stream<EventTcpStream> tls_stream(EventTcpStream(std::move(tcp_stream)), tls.context());
      if (auto prepared = tls.prepare(tls_stream, target.host); !prepared) {
        co_return LcuError::websocket(prepared.error());
      }
      auto [error] = co_await tls_stream.async_handshake(asio::ssl::stream_base::client, kUseTuple);
      if (error) {
        co_return LcuError::websocket(
            TlsConnector::describe_handshake_failure(tls_stream.native_handle(), error.message()));
      }
      connection = std::make_shared<Connection>(std::in_place_type<TlsSocket>, std::move(tls_stream), tls);
    } else {
      connection =
          std::make_shared<Connection>(std::in_place_type<PlainSocket>, EventTcpStream(std::move(tcp_stream)), std::nullopt);
    }
    connection->configure(authorization);

    const error_code failure = co_await std::visit(
        [&](auto& socket) -> asio::awaitable<error_code> {
          auto [handshake_error] = co_await socket.async_handshake(target.host_header, "/", kUseTuple);
          if (handshake_error) co_return handshake_error;
          beast::get_lowest_layer(socket).expires_never();
          socket.text(true);
          auto [write_error, written] =
              co_await socket.async_write(asio::buffer(kSubscribeMessage.data(), kSubscribeMessage.size()), kUseTuple);
          co_return write_error;
        },
        connection->socket);
    if (failure) co_return LcuError::websocket(failure.message());
    co_return connection;
  } catch (const std::exception& ex) {
    co_return LcuError::websocket(ex.what());
  }
}

}  // namespace

bool EventFilter::is_exact(const std::string& uri) const {
  return uris.empty() || std::find(uris.begin(), uris.end(), uri) != uris.end();
}

bool EventFilter::passes_on(const std::string& uri) const { return is_exact(uri) || starts_with_any(uri, prefixes); }

bool EventFilter::records(const std::string& uri) const {
  return recorder && (is_exact(uri) || starts_with_any(uri, record_prefixes));
}

std::string event_socket_url(const std::string& base_url) {
  std::string url = base_url;
  if (const auto http = url.find("http"); http != std::string::npos) url.replace(http, 4, "ws");
  return url;
}

EventStream::EventStream(std::shared_ptr<detail::EventConnection> connection, EventFilter filter,
                         CallerThreads threads)
    : connection_(std::move(connection)), filter_(std::move(filter)), threads_(threads) {}
EventStream::EventStream(EventStream&&) noexcept = default;
EventStream& EventStream::operator=(EventStream&&) noexcept = default;
EventStream::~EventStream() {
  // The socket's handlers run on its strand; so does its end.
  if (!connection_) return;
  const auto strand = connection_->tcp().get_executor();
  asio::post(strand, [connection = std::move(connection_)] {});
}

asio::awaitable<LcuResult<EventStream>> EventStream::connect(Credentials credentials, EventFilter filter,
                                                             std::string trust_anchor_pem, CallerThreads threads) {
  co_return co_await connect(std::move(credentials), std::move(filter), LeagueTrust(trust_anchor_pem), threads);
}

asio::awaitable<LcuResult<EventStream>> EventStream::connect(Credentials credentials, EventFilter filter,
                                                             LeagueTrust trust, CallerThreads threads) {
  auto target = parse_url_target(event_socket_url(credentials.base_url), "ws", "wss");
  if (!target) co_return LcuError::websocket(target.error());
  auto authorization = authorization_header(credentials);
  if (!authorization) co_return authorization.error();
  auto tls = trust.for_events();
  if (!tls) co_return tls.error();

  const asio::any_io_executor caller = co_await asio::this_coro::executor;
  const asio::any_io_executor socket_executor =
      threads == CallerThreads::one ? caller : asio::any_io_executor(asio::make_strand(caller));
  auto connection = co_await asio::co_spawn(
      socket_executor, open_connection(std::move(*target), std::move(*authorization), std::move(*tls)),
      asio::use_awaitable);
  if (!connection) co_return connection.error();
  co_return EventStream(std::move(*connection), std::move(filter), threads);
}

asio::awaitable<LcuResult<std::optional<Payload>>> EventStream::next() {
  const auto strand = connection_->tcp().get_executor();
  for (;;) {
    FrameRead frame;
    if (threads_ == CallerThreads::one) {
      // The caller's executor is the socket's: no hand-over needed.
      frame = co_await read_frame(connection_);
    } else {
      frame = co_await asio::co_spawn(strand, read_frame(connection_), asio::use_awaitable);
    }
    if (frame.failed_by_us) co_return LcuError::websocket(frame.error.message());
    if (frame.close_received || frame.error == websocket::error::closed || is_end_of_connection(frame.error)) {
      co_return std::optional<Payload>();
    }
    if (frame.error) co_return LcuError::websocket(frame.error.message());
    // Binary frames carry nothing for us; pings were answered while reading.
    if (!frame.text) continue;

    const auto bytes = connection_->buffer.cdata();
    auto payload = parse_event(std::string_view(static_cast<const char*>(bytes.data()), bytes.size()));
    if (!payload) continue;
    if (filter_.records(payload->uri)) filter_.recorder->event(payload->uri, payload->event_type, payload->data);
    if (filter_.passes_on(payload->uri)) co_return std::optional<Payload>(std::move(*payload));
  }
}

}  // namespace tarn::lcu
