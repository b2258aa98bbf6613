// TEMPORARY: a stand-in for the direct socket pump until its branch is
// merged. Each only closes the connection; delete this
// file when the real definitions arrive.
#include <memory>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "server/direct_socket.hpp"

namespace tarn::server {

Socket wrap_direct_socket(boost::beast::websocket::stream<boost::beast::tcp_stream> ws) {
  auto [socket, pump] = make_socket_queues();
  auto stream = std::make_shared<boost::beast::websocket::stream<boost::beast::tcp_stream>>(std::move(ws));
  auto executor = stream->get_executor();
  auto close_when_dropped = [stream, pump = std::move(pump)]() mutable -> boost::asio::awaitable<void> {
    while (co_await pump.outbound.receive()) {
    }
    co_await stream->async_close(boost::beast::websocket::close_code::normal, boost::asio::use_awaitable);
  };
  boost::asio::co_spawn(executor, std::move(close_when_dropped), boost::asio::detached);
  return std::move(socket);
}

}  // namespace tarn::server
