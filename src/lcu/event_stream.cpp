// The event WebSocket over Beast: connect and subscribe, then read frames and
// keep the events the filter passes on. The only Beast code of the socket.
#include "lcu/event_stream.hpp"

#include <algorithm>
#include <variant>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/error.hpp>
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

using PlainSocket = websocket::stream<beast::tcp_stream>;
using TlsSocket = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

bool starts_with_any(const std::string& uri, const std::vector<std::string>& prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(),
                     [&](const std::string& prefix) { return uri.starts_with(prefix); });
}

// Ends of the connection that are not failures: the peer went away without a
// close frame.
bool is_end_of_connection(const error_code& error) {
  return error == asio::error::eof || error == asio::ssl::error::stream_truncated ||
         error == beast::http::error::end_of_stream;
}

template <class Socket>
void configure(Socket& socket, const std::string& authorization) {
  socket.read_message_max(kMaxMessageBytes);
  socket.set_option(websocket::stream_base::decorator([authorization](websocket::request_type& request) {
    request.set(beast::http::field::authorization, authorization);
  }));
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

struct EventStream::Connection {
  template <class Socket, class... Layers>
  explicit Connection(std::in_place_type_t<Socket> type, Layers&&... layers)
      : socket(type, std::forward<Layers>(layers)...) {}

  std::variant<PlainSocket, TlsSocket> socket;
  beast::flat_buffer buffer;
};

EventStream::EventStream(std::unique_ptr<Connection> connection, EventFilter filter)
    : connection_(std::move(connection)), filter_(std::move(filter)) {}
EventStream::EventStream(EventStream&&) noexcept = default;
EventStream& EventStream::operator=(EventStream&&) noexcept = default;
EventStream::~EventStream() = default;

asio::awaitable<LcuResult<EventStream>> EventStream::connect(Credentials credentials, EventFilter filter,
                                                             std::string trust_anchor_pem) {
  auto target = parse_url_target(event_socket_url(credentials.base_url), "ws", "wss");
  if (!target) co_return LcuError::websocket(target.error());
  auto authorization = authorization_header(credentials);
  if (!authorization) co_return authorization.error();
  auto tls = league_tls_connector(trust_anchor_pem);
  if (!tls) co_return tls.error();

  const auto executor = co_await asio::this_coro::executor;
  tcp::resolver resolver(executor);
  beast::tcp_stream tcp_stream(executor);
  tcp_stream.expires_after(kHandshakeLimit);
  auto [resolve_error, endpoints] = co_await resolver.async_resolve(target->host, target->port, kUseTuple);
  if (resolve_error) co_return LcuError::websocket("resolve: " + resolve_error.message());
  if (auto [error, endpoint] = co_await tcp_stream.async_connect(endpoints, kUseTuple); error) {
    co_return LcuError::websocket("connect: " + error.message());
  }

  std::unique_ptr<Connection> connection;
  if (target->tls) {
    beast::ssl_stream<beast::tcp_stream> tls_stream(std::move(tcp_stream), tls->context());
    if (auto prepared = tls->prepare(tls_stream, target->host); !prepared) {
      co_return LcuError::websocket(prepared.error());
    }
    auto [error] = co_await tls_stream.async_handshake(asio::ssl::stream_base::client, kUseTuple);
    if (error) {
      co_return LcuError::websocket(
          TlsConnector::describe_handshake_failure(tls_stream.native_handle(), error.message()));
    }
    connection = std::make_unique<Connection>(std::in_place_type<TlsSocket>, std::move(tls_stream));
  } else {
    connection = std::make_unique<Connection>(std::in_place_type<PlainSocket>, std::move(tcp_stream));
  }

  const error_code failure = co_await std::visit(
      [&](auto& socket) -> asio::awaitable<error_code> {
        configure(socket, *authorization);
        auto [handshake_error] = co_await socket.async_handshake(target->host_header, "/", kUseTuple);
        if (handshake_error) co_return handshake_error;
        beast::get_lowest_layer(socket).expires_never();
        socket.text(true);
        auto [write_error, written] =
            co_await socket.async_write(asio::buffer(kSubscribeMessage.data(), kSubscribeMessage.size()), kUseTuple);
        co_return write_error;
      },
      connection->socket);
  if (failure) co_return LcuError::websocket(failure.message());

  co_return EventStream(std::move(connection), std::move(filter));
}

asio::awaitable<LcuResult<std::optional<Payload>>> EventStream::next() {
  for (;;) {
    auto& buffer = connection_->buffer;
    buffer.clear();
    auto [error, text] = co_await std::visit(
        [&](auto& socket) -> asio::awaitable<std::pair<error_code, bool>> {
          auto [read_error, bytes] = co_await socket.async_read(buffer, kUseTuple);
          co_return std::pair{read_error, socket.got_text()};
        },
        connection_->socket);
    if (error == websocket::error::closed || is_end_of_connection(error)) co_return std::optional<Payload>();
    if (error) co_return LcuError::websocket(error.message());
    // Binary frames carry nothing for us; pings were answered while reading.
    if (!text) continue;

    const auto bytes = buffer.cdata();
    auto payload = parse_event(std::string_view(static_cast<const char*>(bytes.data()), bytes.size()));
    if (!payload) continue;
    if (filter_.records(payload->uri)) filter_.recorder->event(payload->uri, payload->event_type, payload->data);
    if (filter_.passes_on(payload->uri)) co_return std::optional<Payload>(std::move(*payload));
  }
}

}  // namespace tarn::lcu
