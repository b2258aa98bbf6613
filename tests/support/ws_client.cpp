// The test client over Beast. A reader coroutine reads for as long as the
// connection lasts and puts what it reads on an unbounded queue, so a wait
// that runs out of time never cuts a read short (which would fail the stream).
#include "support/ws_client.hpp"

#include <algorithm>
#include <cctype>
#include <ostream>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "common/channel.hpp"

namespace tarn::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using boost::system::error_code;

// Completes with the error code as a value instead of throwing, so each call site can turn a
// failure into an item, a bool or an error text.
constexpr auto kUseTuple = asio::as_tuple(asio::use_awaitable);
constexpr std::chrono::seconds kHandshakeLimit{5};
constexpr std::chrono::seconds kClosingLimit{2};

// HTTP field names ignore case, so "Content-Type" matches "content-type". Names of different
// lengths compare unequal. The casts are needed because tolower is undefined for negative char
// values.
bool same_name(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y)); });
}

WsItem close_item(const websocket::close_reason& reason) {
  WsItem item{WsItem::Kind::Close, std::string(reason.reason.data(), reason.reason.size()), std::nullopt};
  // `none` means that the close frame carried no status, which is kept apart from a real code by
  // leaving close_code empty.
  if (reason.code != websocket::close_code::none) item.close_code = static_cast<std::uint16_t>(reason.code);
  return item;
}

}  // namespace

std::optional<std::string> WsUpgrade::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    // The first match wins when a field is repeated.
    if (same_name(key, name)) return value;
  }
  return std::nullopt;
}

const char* to_string(WsItem::Kind kind) {
  switch (kind) {
    case WsItem::Kind::Binary: return "Binary";
    case WsItem::Kind::Text: return "Text";
    case WsItem::Kind::Ping: return "Ping";
    case WsItem::Kind::Pong: return "Pong";
    case WsItem::Kind::Close: return "Close";
    case WsItem::Kind::Ended: return "Ended";
    case WsItem::Kind::Timeout: return "Timeout";
  }
  return "?";
}

std::ostream& operator<<(std::ostream& out, WsItem::Kind kind) { return out << to_string(kind); }

// State shared by the client, the reader coroutine and the control callback. The reader owns a
// reference, so the stream outlives a destroyed client until the pending read has returned. An
// empty items_in means that the end has been reported.
struct WsClient::Connection {
  explicit Connection(beast::tcp_stream tcp) : ws(std::move(tcp)) {
    auto [sender, receiver] = make_unbounded_channel<WsItem>();
    items_in.emplace(std::move(sender));
    items.emplace(std::move(receiver));
  }

  void put(WsItem item) {
    // Once finish has run, late items are discarded here.
    if (items_in) items_in->send(std::move(item));
  }

  // The last item; every later wait gives Ended.
  void finish(WsItem item) {
    // The item must be queued before the sender goes. A second call changes nothing, so when both
    // the reader and close() or drop() report an end, the first report stands.
    put(std::move(item));
    items_in.reset();
  }

  websocket::stream<beast::tcp_stream> ws;
  std::optional<UnboundedSender<WsItem>> items_in;
  std::optional<Receiver<WsItem>> items;
  bool silent = false;
  // Ended by us (close or drop): that side reports the end, not the reader.
  bool ending = false;
};

namespace {

asio::awaitable<void> read_loop(std::shared_ptr<WsClient::Connection> connection) {
  beast::flat_buffer buffer;
  // The flag is looked at only between reads, so a read already pending still delivers its
  // message. Beast answers pings and close frames only while reading, so leaving the loop stops
  // those answers too. The sender stays open, so later waits time out instead of giving Ended.
  while (!connection->silent) {
    auto [error, size] = co_await connection->ws.async_read(buffer, kUseTuple);
    if (error) {
      // A close frame from the peer is reported even if this side began the end. Other errors are
      // reported only when neither close() nor drop() is under way, since those cause a read error
      // themselves.
      if (error == websocket::error::closed) {
        connection->finish(close_item(connection->ws.reason()));
      } else if (!connection->ending) {
        connection->finish(WsItem{WsItem::Kind::Ended, error.message(), std::nullopt});
      }
      co_return;
    }
    const auto data = buffer.cdata();
    const auto kind = connection->ws.got_text() ? WsItem::Kind::Text : WsItem::Kind::Binary;
    connection->put(WsItem{kind, std::string(static_cast<const char*>(data.data()), data.size()), std::nullopt});
    // async_read appends to the buffer, so without this the next message would start with the
    // bytes of this one.
    buffer.clear();
  }
}

}  // namespace

WsClient::WsClient(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}
WsClient::WsClient(WsClient&&) noexcept = default;
WsClient& WsClient::operator=(WsClient&&) noexcept = default;
WsClient::~WsClient() {
  // A moved-from client holds no connection and must not drop one.
  if (connection_) drop();
}

asio::awaitable<std::pair<WsUpgrade, std::optional<WsClient>>> WsClient::connect(std::uint16_t port, std::string path,
                                                                                 WsConnectOptions options) {
  const auto executor = co_await asio::this_coro::executor;
  WsUpgrade upgrade;
  beast::tcp_stream tcp(executor);
  // Set once for both steps, so the TCP connect and the WebSocket upgrade share the five seconds.
  tcp.expires_after(kHandshakeLimit);
  const asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
  auto [connect_error] = co_await tcp.async_connect(endpoint, kUseTuple);
  if (connect_error) {
    upgrade.error = "connect: " + connect_error.message();
    co_return std::pair(std::move(upgrade), std::optional<WsClient>());
  }

  auto connection = std::make_shared<Connection>(std::move(tcp));
  auto& ws = connection->ws;
  // The headers are copied into the decorator, which the stream keeps. set() replaces a field of
  // the same name, so the later of two equal names in the options wins.
  ws.set_option(websocket::stream_base::decorator([headers = options.headers](websocket::request_type& request) {
    for (const auto& [name, value] : headers) request.set(name, value);
  }));
  websocket::response_type response;
  const std::string host = "127.0.0.1:" + std::to_string(port);
  auto [handshake_error] = co_await ws.async_handshake(response, host, path, kUseTuple);
  // Copied before the error is checked, so that a test can inspect the status, headers and body of
  // a refused upgrade.
  upgrade.status = response.result_int();
  for (const auto& field : response) upgrade.headers.emplace_back(field.name_string(), field.value());
  upgrade.body = response.body();
  if (handshake_error) {
    upgrade.error = handshake_error.message();
    co_return std::pair(std::move(upgrade), std::optional<WsClient>());
  }

  // Without this the handshake's deadline would still be running and would cut the open connection
  // after five seconds.
  beast::get_lowest_layer(ws).expires_never();
  // Bounds the closing handshake of close().
  websocket::stream_base::timeout limits{kClosingLimit, websocket::stream_base::none(), false};
  // No idle limit and no automatic pings, so a quiet connection stays up for as long as the test
  // wants.
  ws.set_option(limits);
  // Each message leaves as one frame, whatever its size.
  ws.auto_fragment(false);
  // The stream stores this callback and the connection owns the stream, so a shared pointer here
  // would be a cycle that never frees either. Close frames are skipped because the reader reports
  // them. Beast calls this from within a read, so a silent client sees no pings.
  ws.control_callback([weak = std::weak_ptr<Connection>(connection)](websocket::frame_type kind, beast::string_view payload) {
    auto alive = weak.lock();
    if (!alive || kind == websocket::frame_type::close) return;
    const auto item_kind = kind == websocket::frame_type::ping ? WsItem::Kind::Ping : WsItem::Kind::Pong;
    alive->put(WsItem{item_kind, std::string(payload), std::nullopt});
  });
  connection->silent = !options.read;
  // The reader gets its own reference, taken before the next line moves `connection` into the
  // client. If options.read is false, its loop ends before the first read.
  asio::co_spawn(executor, read_loop(connection), asio::detached);
  co_return std::pair(std::move(upgrade), std::optional<WsClient>(WsClient(std::move(connection))));
}

asio::awaitable<bool> WsClient::send_binary(crypto::Bytes bytes) {
  // The message type is a setting of the stream that lasts until changed, so every send sets it
  // again. Beast allows one message write at a time, so wait for one send before starting the
  // next.
  connection_->ws.binary(true);
  auto [error, size] = co_await connection_->ws.async_write(asio::buffer(bytes), kUseTuple);
  co_return !error;
}

asio::awaitable<bool> WsClient::send_text(std::string text) {
  connection_->ws.text(true);
  auto [error, size] = co_await connection_->ws.async_write(asio::buffer(text), kUseTuple);
  co_return !error;
}

asio::awaitable<bool> WsClient::send_ping(std::string payload) {
  // ping_data holds at most 125 bytes, the protocol's limit for a control frame.
  const websocket::ping_data data(payload.data(), payload.size());
  auto [error] = co_await connection_->ws.async_ping(data, kUseTuple);
  co_return !error;
}

asio::awaitable<bool> WsClient::send_raw(std::string bytes) {
  // On the socket itself: the WebSocket layer may be writing an answer of its
  // own at the same time, which its stream would refuse.
  auto& socket = beast::get_lowest_layer(connection_->ws).socket();
  // Nothing is framed or masked on this path. Use client_frame to build the bytes when the server
  // should see a well-formed frame.
  auto [error, size] = co_await asio::async_write(socket, asio::buffer(bytes), kUseTuple);
  co_return !error;
}

asio::awaitable<bool> WsClient::close(std::uint16_t code, std::string reason) {
  // A reference of its own, so the connection stays alive if the client goes away while the
  // closing handshake is waiting.
  auto connection = connection_;
  // Must come before the close starts, or the reader could report its broken read as the end of
  // the connection.
  connection->ending = true;
  const websocket::close_reason frame(static_cast<websocket::close_code>(code), reason);
  auto [error] = co_await connection->ws.async_close(frame, kUseTuple);
  if (error) {
    connection->finish(WsItem{WsItem::Kind::Ended, error.message(), std::nullopt});
  } else {
    // On success the stream's reason is the one from the peer's close frame, not the code sent
    // here.
    connection->finish(close_item(connection->ws.reason()));
  }
  co_return !error;
}

asio::awaitable<WsItem> WsClient::next_item(std::chrono::milliseconds limit) {
  const auto executor = co_await asio::this_coro::executor;
  asio::steady_timer timer(executor, limit);
  // Bound to this executor, or the queue would complete on a system thread.
  auto group = asio::experimental::make_parallel_group(
      asio::bind_executor(executor, connection_->items->async_receive(asio::deferred)),
      timer.async_wait(asio::deferred));
  // The first to finish cancels the other, and the group completes once both have. The receive's
  // own error therefore tells whether an item was taken, and `order` is not needed.
  auto [order, receive_error, item, timer_error] =
      co_await group.async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
  std::ignore = order;
  std::ignore = timer_error;
  // A receive that completed in the same turn as the limit still counts.
  if (!receive_error) {
    // No item and no error means that the queue is closed and drained, so this is returned at once
    // on every later call.
    if (item) co_return std::move(*item);
    co_return WsItem{WsItem::Kind::Ended, {}, std::nullopt};
  }
  co_return WsItem{};
}

asio::awaitable<WsItem> WsClient::next_message(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The deadline is fixed, so pings and pongs do not extend it: with a limit of 5000 ms and a
    // ping after 2000 ms, the next wait gets about 3000 ms. Past the deadline the wait is 0, never
    // negative.
    WsItem item = co_await next_item(std::max(left, std::chrono::milliseconds(0)));
    if (item.kind != WsItem::Kind::Ping && item.kind != WsItem::Kind::Pong) co_return item;
  }
}

void WsClient::go_silent() { connection_->silent = true; }

void WsClient::drop() {
  // The flag goes first so that the reader, whose read fails when the socket closes, adds no item
  // of its own. There is no closing handshake: the peer just sees the connection end. A repeated
  // call, such as the destructor's after an explicit drop, does no harm.
  connection_->ending = true;
  connection_->finish(WsItem{WsItem::Kind::Ended, "dropped", std::nullopt});
  beast::get_lowest_layer(connection_->ws).close();
}

std::string client_frame(std::uint8_t opcode, std::string_view payload, bool fin) {
  static constexpr std::uint8_t kMask[4] = {0x37, 0xfa, 0x21, 0x3d};
  std::string frame;
  // The top bit marks the final fragment and the low four bits hold the opcode. A final text frame
  // (opcode 1) starts with 0x81, and with fin false it starts with 0x01.
  frame.push_back(static_cast<char>((fin ? 0x80 : 0x00) | (opcode & 0x0f)));
  // The length takes the shortest form, with the top bit set to announce the mask. Up to 125 it
  // fits in this byte; 126 and 127 announce two or eight length bytes, highest first. A payload of
  // 300 bytes gives 0xfe, 0x01, 0x2c.
  if (payload.size() < 126) {
    frame.push_back(static_cast<char>(0x80 | payload.size()));
  } else if (payload.size() <= 0xffff) {
    frame.push_back(static_cast<char>(0x80 | 126));
    for (int shift = 8; shift >= 0; shift -= 8) frame.push_back(static_cast<char>((payload.size() >> shift) & 0xff));
  } else {
    frame.push_back(static_cast<char>(0x80 | 127));
    for (int shift = 56; shift >= 0; shift -= 8) frame.push_back(static_cast<char>((payload.size() >> shift) & 0xff));
  }
  frame.append(reinterpret_cast<const char*>(kMask), 4);
  // Clients must mask their payload, byte by byte with the four-byte key sent just before it. A
  // fixed key keeps the frames the same on each run.
  for (std::size_t i = 0; i < payload.size(); ++i) frame.push_back(static_cast<char>(payload[i] ^ kMask[i % 4]));
  return frame;
}

// The work guard keeps run() from returning while nothing is queued yet. The constructor then
// blocks until the connection attempt is over; a refused one does not throw but leaves client_
// empty and the error in upgrade_.
BlockingWsClient::BlockingWsClient(std::uint16_t port, std::string path, WsConnectOptions options)
    : work_(io_.get_executor()), thread_([this] { io_.run(); }) {
  auto [upgrade, client] =
      asio::co_spawn(io_, WsClient::connect(port, std::move(path), std::move(options)), asio::use_future).get();
  upgrade_ = std::move(upgrade);
  client_ = std::move(client);
}

BlockingWsClient::~BlockingWsClient() {
  // The client belongs to its thread, and so does its end.
  asio::co_spawn(
      io_, [this]() -> asio::awaitable<void> {
        client_.reset();
        co_return;
      },
      asio::use_future)
      .get();
  // Only after the client is gone. stop() makes run() return even if the reader has not finished,
  // so that join() cannot hang on it.
  work_.reset();
  io_.stop();
  thread_.join();
}

bool BlockingWsClient::send_binary(crypto::Bytes bytes) {
  // Without a client this is false straight away. The bytes may be captured by reference because
  // run hands back the finished result.
  return client_ && run([&](WsClient& client) { return client.send_binary(std::move(bytes)); });
}

bool BlockingWsClient::send_text(std::string text) {
  return client_ && run([&](WsClient& client) { return client.send_text(std::move(text)); });
}

bool BlockingWsClient::send_ping(std::string payload) {
  return client_ && run([&](WsClient& client) { return client.send_ping(std::move(payload)); });
}

bool BlockingWsClient::send_raw(std::string bytes) {
  return client_ && run([&](WsClient& client) { return client.send_raw(std::move(bytes)); });
}

bool BlockingWsClient::close(std::uint16_t code, std::string reason) {
  return client_ && run([&](WsClient& client) { return client.close(code, std::move(reason)); });
}

WsItem BlockingWsClient::next_item(std::chrono::milliseconds limit) {
  // After a failed upgrade, gives its error at once instead of waiting for the limit.
  if (!client_) return WsItem{WsItem::Kind::Ended, upgrade_.error, std::nullopt};
  return run([&](WsClient& client) { return client.next_item(limit); });
}

WsItem BlockingWsClient::next_message(std::chrono::milliseconds limit) {
  if (!client_) return WsItem{WsItem::Kind::Ended, upgrade_.error, std::nullopt};
  return run([&](WsClient& client) { return client.next_message(limit); });
}

void BlockingWsClient::go_silent() {
  if (!client_) return;
  // The flag is a plain bool that the reader also looks at, so it is set from a coroutine and not
  // directly by the calling thread.
  run([](WsClient& client) -> asio::awaitable<void> {
    client.go_silent();
    co_return;
  });
}

void BlockingWsClient::drop() {
  if (!client_) return;
  // client_ stays set after the drop, so later waits still return items queued before it, and then
  // the "dropped" one.
  run([](WsClient& client) -> asio::awaitable<void> {
    client.drop();
    co_return;
  });
}

}  // namespace tarn::testing
