// The fake relay's server: its thread, the two listeners, the control
// connection's script and the bridges between devices and the desktop.
#include "support/fake_relay.hpp"

#include <cstdio>
#include <deque>
#include <map>
#include <thread>

#include <openssl/ssl.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <nlohmann/json.hpp>

#include "crypto/hex.hpp"
#include "support/test_device.hpp"

namespace tarn::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// Runs a relay on one background thread with two loopback listeners, one for the desktop and one
// for devices. The desktop's control connection sends a hello, goes through a scripted exchange
// and then carries messages from an outbox. A device that connects is parked under a token and
// announced through that outbox; when the desktop opens a session with the token, two coroutines
// copy messages both ways. Connection state belongs to the server thread, which tests reach
// through run_here, while what was observed goes into RelaySeen under the owner's mutex. Socket
// operations return errors as values, so a lost connection simply ends its coroutine.
constexpr auto kUseTuple = asio::as_tuple(asio::use_awaitable);
// What follows the prefix is the token: "/relay/v1/session/device-1" names "device-1".
constexpr std::string_view kSessionPrefix = "/relay/v1/session/";

using TlsStream = beast::ssl_stream<beast::tcp_stream>;
using DeviceWs = websocket::stream<beast::tcp_stream>;

// Completion handler of the spawned coroutines. The pointer is null after a normal end; otherwise
// the exception is printed here, so it does not escape into the event loop and end the server
// thread.
void report_failure(std::exception_ptr failure) {
  if (!failure) return;
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "fake relay: %s\n", ex.what());
  }
}

// The desktop's end of the latest control connection, for the test's pushes.
struct ControlLink {
  explicit ControlLink(asio::any_io_executor executor) : wake(std::move(executor)) {
    // The timer never expires by itself. It serves as a signal: wake.cancel() ends a pending wait,
    // and the waiter then looks at the outbox and `closed` again.
    wake.expires_at(asio::steady_timer::time_point::max());
  }
  std::deque<std::string> outbox;
  asio::steady_timer wake;
  // Closes the connection's socket; set by control, used by drop_control and the destructor.
  std::function<void()> cut;
  bool closed = false;
};

// Marks the link closed however its control connection ends.
struct LinkCloser {
  explicit LinkCloser(std::shared_ptr<ControlLink> closing) : link(std::move(closing)) {}
  // A copy would mark the link closed when it was destroyed, while the connection still runs.
  LinkCloser(const LinkCloser&) = delete;
  LinkCloser& operator=(const LinkCloser&) = delete;
  ~LinkCloser() { link->closed = true; }
  std::shared_ptr<ControlLink> link;
};

// Holds the stream weakly, so a link kept after its connection ended does not keep the socket
// open, and a late call does nothing.
template <class Ws>
std::function<void()> cutter(const std::shared_ptr<Ws>& ws) {
  return [weak = std::weak_ptr<Ws>(ws)] {
    if (auto ws = weak.lock()) {
      boost::system::error_code ignored;
      // Closes the TCP socket beneath the WebSocket and TLS layers, so the peer gets no close
      // frame. Operations still pending on it end with an error.
      beast::get_lowest_layer(*ws).socket().close(ignored);
    }
  };
}

crypto::Bytes bytes_of(const beast::flat_buffer& buffer) {
  const auto data = buffer.cdata();
  const auto* begin = static_cast<const std::uint8_t*>(data.data());
  // A flat_buffer keeps its content in one contiguous block, which makes this pointer range valid.
  return crypto::Bytes(begin, begin + data.size());
}

// The desktop key a hello names, or zeros when it names none.
crypto::PublicKey key_of_hello(const std::string& hello) {
  // With exceptions off, malformed text gives a discarded value, which is not an object and so
  // fails the next test.
  const auto json = nlohmann::json::parse(hello, nullptr, false);
  // The order matters: operator[] on a const object requires the key to exist, so each contains
  // comes before its access.
  if (json.is_object() && json.contains("hello") && json["hello"].is_object() &&
      json["hello"].contains("desktop") && json["hello"]["desktop"].is_string()) {
    if (auto key = crypto::decode_key_hex(json["hello"]["desktop"].get<std::string>())) return *key;
  }
  return {};
}

// Copies messages one way until `from` ends, then closes `to` alike.
template <class From, class To>
asio::awaitable<void> forward(std::shared_ptr<From> from, std::shared_ptr<To> to) {
  // A bridge runs this twice, once per direction, so each stream has one reader and one writer.
  // The shared pointers keep both streams alive until both directions have ended.
  beast::flat_buffer buffer;
  for (;;) {
    auto [error, size] = co_await from->async_read(buffer, kUseTuple);
    if (error) {
      // A proper close is passed on with its code and reason. Other read errors mean the
      // connection broke, so the other side's socket is cut without a close frame too.
      if (error == websocket::error::closed) {
        const websocket::close_reason reason = from->reason();
        auto [ignored] = co_await to->async_close(reason, kUseTuple);
        std::ignore = ignored;
      } else {
        boost::system::error_code ignored;
        beast::get_lowest_layer(*to).socket().close(ignored);
      }
      co_return;
    }
    // Set for each message, because the stream keeps its last mode and text must arrive as text,
    // binary as binary.
    to->binary(from->got_binary());
    auto [write_error, written] = co_await to->async_write(buffer.data(), kUseTuple);
    std::ignore = written;
    // async_read appends to the buffer, so without this the next message would be sent with this
    // one in front.
    buffer.consume(size);
    if (write_error) co_return;
  }
}

template <class Ws>
void configure(Ws& ws) {
  // No handshake or idle timeout and no keep-alive pings, so a connection may stay quiet through a
  // long Pause step and pings sent from here come only from the script.
  ws.set_option(websocket::stream_base::timeout{websocket::stream_base::none(), websocket::stream_base::none(), false});
}

}  // namespace

RelayScript registering_script() { return {RelayStep::challenge(), RelayStep::send_text(kRegistered)}; }

struct FakeRelay::Server {
  explicit Server(FakeRelay& owner) : owner(owner) {}

  // Runs the function on the server's thread and blocks for its result; an exception is rethrown
  // to the caller. Never call it from the server's own thread, which would then wait for itself.
  template <class Function>
  auto run_here(Function function) {
    return asio::post(io, asio::use_future(std::move(function))).get();
  }

  std::uint16_t listen(tcp::acceptor& acceptor) {
    // Port 0 lets the system choose a free port, so tests can run side by side. The chosen number
    // is read back below.
    const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), 0);
    acceptor.open(endpoint.protocol());
    acceptor.bind(endpoint);
    acceptor.listen();
    return acceptor.local_endpoint().port();
  }

  asio::awaitable<void> accept_relay() {
    for (;;) {
      auto [error, socket] = co_await relay_acceptor.async_accept(kUseTuple);
      if (error) co_return;
      // Each connection gets its own coroutine, so a slow handshake or a long script does not hold
      // up the next accept. Closing the acceptor makes async_accept fail, which ends the loop.
      asio::co_spawn(io, serve_relay(std::move(socket)), report_failure);
    }
  }

  asio::awaitable<void> accept_devices() {
    for (;;) {
      auto [error, socket] = co_await device_acceptor.async_accept(kUseTuple);
      if (error) co_return;
      asio::co_spawn(io, serve_device(std::move(socket)), report_failure);
    }
  }

  asio::awaitable<void> serve_relay(tcp::socket socket) {
    if (!owner.options_.tls) {
      auto ws = std::make_shared<websocket::stream<beast::tcp_stream>>(std::move(socket));
      co_await route(ws);
      co_return;
    }
    TlsStream stream(beast::tcp_stream(std::move(socket)), tls);
    auto [error] = co_await stream.async_handshake(asio::ssl::stream_base::server, kUseTuple);
    if (error) co_return;
    // Null when the client sent no server name, recorded as "". The name is only known once the
    // handshake is done.
    const char* name = SSL_get_servername(stream.native_handle(), TLSEXT_NAMETYPE_host_name);
    owner.update([&](RelaySeen& seen) { seen.server_names.emplace_back(name ? name : ""); });
    auto ws = std::make_shared<websocket::stream<TlsStream>>(std::move(stream));
    co_await route(ws);
  }

  // Answers with plain HTTP on the layer below the WebSocket, so it can only be used before
  // async_accept. The connection closes when the caller returns and drops the stream.
  template <class Ws>
  asio::awaitable<void> refuse(Ws& ws) {
    http::response<http::string_body> response(http::status::not_found, 11);
    response.body() = "no such device";
    response.prepare_payload();
    auto [error, written] = co_await http::async_write(ws.next_layer(), response, kUseTuple);
    std::ignore = written;
    std::ignore = error;
  }

  template <class Ws>
  asio::awaitable<void> route(std::shared_ptr<Ws> ws) {
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    // The request is read by hand because the target decides between upgrade and refusal.
    // async_accept is then given this request instead of reading one itself.
    auto [error, read] = co_await http::async_read(ws->next_layer(), buffer, request, kUseTuple);
    std::ignore = read;
    if (error) co_return;
    const std::string target(request.target());
    configure(*ws);
    if (target == "/relay/v1/desktop") {
      auto [accept_error] = co_await ws->async_accept(request, kUseTuple);
      if (!accept_error) co_await control(ws);
      co_return;
    }
    if (!target.starts_with(kSessionPrefix)) {
      co_await refuse(*ws);
      co_return;
    }
    // Recorded before the lookup, so a session with an unknown token shows up as well.
    owner.update([&](RelaySeen& seen) { seen.session_targets.push_back(target); });
    const auto waiting = devices.find(target.substr(kSessionPrefix.size()));
    if (waiting == devices.end()) {
      co_await refuse(*ws);
      co_return;
    }
    std::shared_ptr<DeviceWs> device = waiting->second;
    // A token works once: a second request with it finds nothing and gets the 404.
    devices.erase(waiting);
    auto [accept_error] = co_await ws->async_accept(request, kUseTuple);
    if (accept_error) co_return;
    asio::co_spawn(io, forward(device, ws), report_failure);
    asio::co_spawn(io, forward(ws, device), report_failure);
  }

  template <class Ws>
  asio::awaitable<void> control(std::shared_ptr<Ws> ws) {
    std::size_t number = 0;
    // The count before the increment is this connection's index, 0 for the first.
    owner.update([&](RelaySeen& seen) { number = static_cast<std::size_t>(seen.control_connections++); });
    // The link takes the test's pushes from the start: the desktop may count
    // itself registered before this coroutine resumes from its last write, and
    // what is pushed meanwhile waits in the outbox until the script has run.
    auto link = std::make_shared<ControlLink>(io.get_executor());
    link->cut = cutter(ws);
    // A new connection takes over at once, even while an older one is still open. Pushes and drops
    // then go to the new one.
    latest_control = link;
    // Covers every exit below, including the early returns within the script.
    const LinkCloser closer{link};
    beast::flat_buffer buffer;
    auto [hello_error, hello_size] = co_await ws->async_read(buffer, kUseTuple);
    std::ignore = hello_size;
    if (hello_error) co_return;
    const std::string hello = beast::buffers_to_string(buffer.cdata());
    buffer.clear();
    owner.update([&](RelaySeen& seen) { seen.hellos.push_back(hello); });

    const auto& scripts = owner.options_.scripts;
    // With two scripts, connections 0, 1 and 2 play scripts 0, 1 and 1. The list must hold at
    // least one script.
    const RelayScript& script = scripts[std::min(number, scripts.size() - 1)];
    for (const RelayStep& step : script) {
      switch (step.kind) {
        case RelayStep::Kind::Challenge: {
          // A wrong echo is only recorded and the script goes on; false means the exchange itself
          // failed.
          const bool answered = co_await challenge(*ws, key_of_hello(hello));
          if (!answered) co_return;
          break;
        }
        case RelayStep::Kind::Text: {
          ws->text(true);
          auto [error, written] = co_await ws->async_write(asio::buffer(step.text), kUseTuple);
          std::ignore = written;
          if (error) co_return;
          break;
        }
        case RelayStep::Kind::Ping: {
          const websocket::ping_data empty;
          auto [error] = co_await ws->async_ping(empty, kUseTuple);
          if (error) co_return;
          break;
        }
        case RelayStep::Kind::Pause: {
          // Nothing reads the connection during the pause, so frames from the desktop wait until a
          // later step or read_control reads them.
          asio::steady_timer timer(io, step.pause);
          auto [error] = co_await timer.async_wait(kUseTuple);
          std::ignore = error;
          break;
        }
        case RelayStep::Kind::Drop:
          // The early return skips control_open, and the closer marks the link closed.
          cutter(ws)();
          co_return;
      }
    }

    owner.update([](RelaySeen& seen) { seen.control_open = true; });
    // Reading needs its own coroutine, as the loop below may wait long for something to send. From
    // here on this coroutine only writes.
    asio::co_spawn(io, read_control(ws, link), report_failure);
    while (!link->closed) {
      // Checked before waiting, since a cancel with no wait pending is lost: messages queued
      // during the script or a write are found here. Nothing can run between this check and the
      // wait, as both happen on the one server thread.
      if (link->outbox.empty()) {
        auto [ignored] = co_await link->wake.async_wait(kUseTuple);
        std::ignore = ignored;
        continue;
      }
      // Moved into the coroutine's frame because the bytes must stay valid until the write
      // completes.
      const std::string text = std::move(link->outbox.front());
      link->outbox.pop_front();
      ws->text(true);
      auto [error, written] = co_await ws->async_write(asio::buffer(text), kUseTuple);
      std::ignore = written;
      if (error) break;
    }
  }

  // Sends NK message 1 and checks that the answer echoes the challenge.
  template <class Ws>
  asio::awaitable<bool> challenge(Ws& ws, const crypto::PublicKey& desktop_key) {
    crypto::Bytes challenge(32);
    // The counter rises with each byte, so the first challenge starts 1, 9, 17 and the second 33,
    // 41, 49. Echoing the previous challenge therefore does not pass for an answer.
    for (std::size_t i = 0; i < challenge.size(); ++i) challenge[i] = static_cast<std::uint8_t>(i * 7 + ++challenges);
    RelayProbe probe(desktop_key, challenge);
    ws.binary(true);
    auto [error, written] = co_await ws.async_write(asio::buffer(probe.message1()), kUseTuple);
    std::ignore = written;
    if (error) co_return false;
    beast::flat_buffer buffer;
    auto [read_error, read] = co_await ws.async_read(buffer, kUseTuple);
    std::ignore = read;
    bool verified = false;
    // A text frame, or a message the probe cannot open, counts as an answer that was not verified.
    if (!read_error && ws.got_binary()) {
      const auto echoed = probe.read_message2(bytes_of(buffer));
      verified = echoed && *echoed == challenge;
    }
    // A failed read is recorded as false too, so a test sees one entry for each challenge that was
    // sent.
    owner.update([&](RelaySeen& seen) { seen.answers.push_back(verified); });
    co_return !read_error;
  }

  template <class Ws>
  asio::awaitable<void> read_control(std::shared_ptr<Ws> ws, std::shared_ptr<ControlLink> link) {
    beast::flat_buffer buffer;
    for (;;) {
      // Reading also lets Beast handle the desktop's pings and close frame; only data messages are
      // counted.
      auto [error, size] = co_await ws->async_read(buffer, kUseTuple);
      if (error) break;
      buffer.consume(size);
      owner.update([](RelaySeen& seen) { ++seen.frames_after_answer; });
    }
    link->closed = true;
    // Wakes the writer in control, which sees `closed` and leaves its loop instead of waiting
    // forever.
    link->wake.cancel();
    // An old connection that ends after its successor opened must not clear the successor's flag.
    if (latest_control == link) owner.update([](RelaySeen& seen) { seen.control_open = false; });
  }

  asio::awaitable<void> serve_device(tcp::socket socket) {
    auto ws = std::make_shared<DeviceWs>(std::move(socket));
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    auto [error, read] = co_await http::async_read(ws->next_layer(), buffer, request, kUseTuple);
    std::ignore = read;
    if (error) co_return;
    const std::string target(request.target());
    if (target != "/pair" && target != "/ws") {
      co_await refuse(*ws);
      co_return;
    }
    configure(*ws);
    auto [accept_error] = co_await ws->async_accept(request, kUseTuple);
    if (accept_error) co_return;
    if (!latest_control || latest_control->closed) {
      // Refused after the upgrade, so the device sees a WebSocket close code, not an HTTP error.
      const websocket::close_reason no_desktop(websocket::close_code::try_again_later, "no desktop");
      auto [ignored] = co_await ws->async_close(no_desktop, kUseTuple);
      std::ignore = ignored;
      co_return;
    }
    const std::string token = "device-" + std::to_string(++tokens);
    // This entry keeps the device's socket open once the coroutine returns. Nothing is read from
    // the device until a session takes it over.
    devices.emplace(token, ws);
    nlohmann::json open;
    open["open"]["token"] = token;
    open["open"]["purpose"] = target == "/pair" ? "pair" : "session";
    // For the first device at "/pair" this is {"open":{"purpose":"pair","token":"device-1"}};
    // "/ws" gives the purpose "session".
    latest_control->outbox.push_back(open.dump());
    latest_control->wake.cancel();
  }

  FakeRelay& owner;
  asio::ssl::context tls{asio::ssl::context::tls_server};
  // Everything below belongs to the server's thread; the event loop outlives
  // what is bound to it.
  asio::io_context io;
  // Keeps io.run() from returning while no operation is pending.
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  tcp::acceptor relay_acceptor{io};
  tcp::acceptor device_acceptor{io};
  std::shared_ptr<ControlLink> latest_control;
  std::map<std::string, std::shared_ptr<DeviceWs>> devices;  // waiting for the desktop, by token
  int tokens = 0;
  // Goes up by 32 per challenge, once for each byte.
  int challenges = 0;
  std::thread thread;
};

FakeRelay::FakeRelay(FakeRelayOptions options) : options_(std::move(options)), server_(std::make_unique<Server>(*this)) {
  if (options_.tls) {
    server_->tls.use_certificate_chain(boost::asio::buffer(options_.tls->certificate_pem));
    server_->tls.use_private_key(boost::asio::buffer(options_.tls->private_key_pem), boost::asio::ssl::context::pem);
  }
  // Both ports are known and listening before the constructor returns, so a client may connect
  // right away.
  port_ = server_->listen(server_->relay_acceptor);
  device_port_ = server_->listen(server_->device_acceptor);
  boost::asio::co_spawn(server_->io, server_->accept_relay(), report_failure);
  boost::asio::co_spawn(server_->io, server_->accept_devices(), report_failure);
  // Started last: everything above touches server state from the constructing thread, which is
  // fine only while no other thread runs the loop.
  server_->thread = std::thread([server = server_.get()] { server->io.run(); });
}

FakeRelay::~FakeRelay() {
  // Sockets and acceptors belong to the server's thread, so they are closed there. This needs the
  // loop still running and must come before stop.
  server_->run_here([server = server_.get()] {
    boost::system::error_code ignored;
    server->relay_acceptor.close(ignored);
    server->device_acceptor.close(ignored);
    if (server->latest_control && server->latest_control->cut) server->latest_control->cut();
  });
  server_->work.reset();
  // Makes run() return without waiting for coroutines that are still suspended, such as a long
  // Pause.
  server_->io.stop();
  // The thread must have ended before Server is destroyed, as it uses the loop and a joinable
  // std::thread may not be destroyed.
  server_->thread.join();
  server_.reset();
}

std::string FakeRelay::url() const {
  return (options_.tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_);
}

RelaySeen FakeRelay::seen() const {
  std::lock_guard lock(mutex_);
  return seen_;
}

bool FakeRelay::wait_until(const std::function<bool(const RelaySeen&)>& done, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // Tests the condition first, so one that already holds returns at once; on timeout the result is
  // its last state. `done` runs with the mutex held and must not call seen().
  return changed_.wait_for(lock, limit, [&] { return done(seen_); });
}

void FakeRelay::send_control(std::string text) {
  server_->run_here([server = server_.get(), text = std::move(text)]() mutable {
    // Without an open control connection the text is dropped silently. Returning means queued, not
    // yet sent.
    if (!server->latest_control || server->latest_control->closed) return;
    server->latest_control->outbox.push_back(std::move(text));
    server->latest_control->wake.cancel();
  });
}

void FakeRelay::drop_control() {
  server_->run_here([server = server_.get()] {
    if (server->latest_control && server->latest_control->cut) server->latest_control->cut();
  });
}

}  // namespace tarn::testing
