// The direct socket's test server and the session steps.
#include "server/http/direct_socket_host.hpp"

#include <tuple>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include "support/async_run.hpp"

namespace tarn::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// Errors come back as the first element of the result instead of being thrown, so the coroutines
// below can end quietly on them.
constexpr auto kUseTuple = asio::as_tuple(asio::use_awaitable);
// Beyond a step's own limit, for the step to finish before the test calls it hung.
constexpr std::chrono::milliseconds kSlack{5000};

}  // namespace

// The socket is listening and port_ is set before the thread starts, so a client can connect as
// soon as the constructor returns. work_ keeps io_.run() from returning while nothing is pending.
DirectSocketHost::DirectSocketHost(server::DirectSocketLimits limits)
    : limits_(limits), work_(io_.get_executor()), acceptor_(io_) {
  const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), 0);
  acceptor_.open(endpoint.protocol());
  acceptor_.bind(endpoint);
  acceptor_.listen();
  port_ = acceptor_.local_endpoint().port();
  asio::co_spawn(io_, accept_loop(), asio::detached);
  thread_ = std::thread([this] { io_.run(); });
}

DirectSocketHost::~DirectSocketHost() {
  // Sockets nobody took go first, while their pumps can still see it.
  {
    std::lock_guard lock(mutex_);
    sockets_.clear();
  }
  work_.reset();
  // Makes run() return even though the accept loop is still waiting. The join has to follow before
  // the members that the thread uses are destroyed.
  io_.stop();
  thread_.join();
}

std::optional<server::Socket> DirectSocketHost::next_socket(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // The predicate covers a socket that arrived before the call as well as spurious wakeups;
  // nullopt means that the limit passed with none.
  if (!arrived_.wait_for(lock, limit, [this] { return !sockets_.empty(); })) return std::nullopt;
  server::Socket socket = std::move(sockets_.front());
  sockets_.pop_front();
  return socket;
}

asio::awaitable<void> DirectSocketHost::accept_loop() {
  for (;;) {
    auto [error, connection] = co_await acceptor_.async_accept(kUseTuple);
    if (error) co_return;
    // Each handshake runs in a coroutine of its own, so a slow client does not hold up the next
    // accept.
    asio::co_spawn(io_, upgrade(std::move(connection)), asio::detached);
  }
}

asio::awaitable<void> DirectSocketHost::upgrade(tcp::socket connection) {
  websocket::stream<beast::tcp_stream> ws(std::move(connection));
  auto [error] = co_await ws.async_accept(kUseTuple);
  // The connection is dropped and nothing is queued, so a test waiting in next_socket() runs into
  // its limit.
  if (error) co_return;
  ws.read_message_max(131072);
  server::Socket socket = server::wrap_direct_socket(std::move(ws), limits_);
  {
    // The io thread pushes while the test thread takes. The lock ends before the notification, so
    // the woken thread does not have to wait for it.
    std::lock_guard lock(mutex_);
    sockets_.push_back(std::move(socket));
  }
  arrived_.notify_one();
}

ConnectedDevice connect_device(DirectSocketHost& host, WsConnectOptions options) {
  auto device = std::make_unique<BlockingWsClient>(host.port(), "/ws", std::move(options));
  EXPECT_TRUE(device->upgraded()) << device->upgrade().error;
  // The client may see its upgrade finish before the server has queued the socket, hence a wait
  // and not a plain look.
  auto socket = host.next_socket();
  EXPECT_TRUE(socket.has_value()) << "the server did not wrap the connection";
  // The test has already failed here; a socket on fresh queues, tied to no connection, gives the
  // caller something to hold.
  if (!socket) return {std::move(device), server::make_socket_queues().first};
  return {std::move(device), std::move(*socket)};
}

Taken take_inbound(server::Socket& socket, std::chrono::milliseconds limit) {
  return take_inbound(socket.inbound, limit);
}

Taken take_inbound(Receiver<server::InboundFrame>& inbound, std::chrono::milliseconds limit) {
  Taken taken;
  run_coroutine(
      [&](asio::io_context& io) -> asio::awaitable<void> {
        asio::steady_timer timer(io, limit);
        // Receive and timer race, and the first to finish cancels the other. Binding to io
        // completes the receive on the loop that runs this coroutine.
        auto group = asio::experimental::make_parallel_group(
            asio::bind_executor(io, inbound.async_receive(asio::deferred)), timer.async_wait(asio::deferred));
        auto [order, receive_error, item, timer_error] =
            co_await group.async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
        std::ignore = order;
        std::ignore = timer_error;
        if (receive_error) co_return;  // the limit came first
        // Three outcomes are kept apart: a frame is Item, a receive without error or frame is End,
        // and on a timeout `taken` keeps its initial state.
        taken.what = item ? Taken::What::Item : Taken::What::End;
        if (item) taken.item = std::move(*item);
      },
      limit + kSlack);
  return taken;
}

bool send_frame_now(server::Socket& socket, crypto::Bytes bytes) {
  bool sent = false;
  run_coroutine([&](asio::io_context&) -> asio::awaitable<void> {
    sent = co_await server::send_frame(socket, std::move(bytes));
  });
  return sent;
}

bool send_ping_now(server::Socket& socket) {
  bool sent = false;
  run_coroutine([&](asio::io_context&) -> asio::awaitable<void> { sent = co_await server::send_ping(socket); });
  return sent;
}

void close_socket_now(server::Socket socket, server::CloseCode code, std::string reason) {
  run_coroutine([&](asio::io_context&) -> asio::awaitable<void> {
    co_await server::close_socket(std::move(socket), code, std::move(reason));
  });
}

std::pair<std::optional<crypto::Bytes>, std::chrono::steady_clock::duration> timed_recv_frame(
    server::Socket& socket, std::chrono::steady_clock::duration limit) {
  std::optional<crypto::Bytes> frame;
  const auto start = std::chrono::steady_clock::now();
  // recv_frame() applies the limit itself; the slack only lets it return before run_coroutine()
  // gives up. The measured time includes starting and ending that run, so it is slightly longer
  // than the wait.
  run_coroutine([&](asio::io_context&) -> asio::awaitable<void> { frame = co_await server::recv_frame(socket, limit); },
                std::chrono::duration_cast<std::chrono::milliseconds>(limit) + kSlack);
  return {std::move(frame), std::chrono::steady_clock::now() - start};
}

}  // namespace tarn::testing
