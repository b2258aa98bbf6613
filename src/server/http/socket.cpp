// The session's side of a device socket. Waits that race the inbound queue
// against a timer go through a parallel group, which reports a frame that
// arrived in the same turn as the time limit instead of dropping it.
#include "server/http/socket.hpp"

#include <tuple>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace tarn::server {
namespace asio = boost::asio;

std::pair<Socket, SocketPump> make_socket_queues() {
  auto [inbound_sender, inbound_receiver] = make_channel<InboundFrame>(kSocketQueueCapacity);
  auto [outbound_sender, outbound_receiver] = make_channel<OutboundFrame>(kSocketQueueCapacity);
  return {Socket{std::move(inbound_receiver), std::move(outbound_sender)},
          SocketPump{std::move(inbound_sender), std::move(outbound_receiver)}};
}

asio::awaitable<std::optional<crypto::Bytes>> recv_frame(Socket& socket, std::chrono::steady_clock::duration limit) {
  const auto executor = co_await asio::this_coro::executor;
  asio::steady_timer timer(executor, limit);
  for (;;) {
    // Bound to this coroutine's executor: the queue would otherwise complete
    // the receive on a system thread, which then outlives nothing it touches.
    auto group = asio::experimental::make_parallel_group(
        asio::bind_executor(executor, socket.inbound.async_receive(asio::deferred)), timer.async_wait(asio::deferred));
    auto [order, receive_error, item, timer_error] =
        co_await group.async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
    std::ignore = order;
    if (!receive_error) {
      if (!item) co_return std::nullopt;  // the pump has ended
      switch (item->kind) {
        case InboundFrame::Kind::Binary:
          co_return std::move(item->bytes);
        case InboundFrame::Kind::Text:
          co_return std::nullopt;
        case InboundFrame::Kind::Alive:
          break;
      }
    }
    if (!timer_error) co_return std::nullopt;  // the limit came first
  }
}

asio::awaitable<bool> send_frame(Socket& socket, crypto::Bytes bytes) {
  co_return co_await socket.outbound.send(OutboundFrame::binary(std::move(bytes)));
}

asio::awaitable<bool> send_ping(Socket& socket) { co_return co_await socket.outbound.send(OutboundFrame::ping()); }

asio::awaitable<void> close_socket(Socket socket, CloseCode code, std::string reason) {
  co_await socket.outbound.send(OutboundFrame::close(code, std::move(reason)));
}

}  // namespace tarn::server
