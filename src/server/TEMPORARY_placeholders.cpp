// TEMPORARY: stand-ins for the direct socket pump and the two sessions until
// their own branches are merged. Each only closes the connection; delete this
// file when the real definitions arrive.
#include <memory>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "server/direct_socket.hpp"
#include "server/pair.hpp"
#include "server/session.hpp"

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

boost::asio::awaitable<void> run_device_session(std::shared_ptr<Tarn>, Socket socket) {
  co_await close_socket(std::move(socket), CloseCode::Normal, "");
}

boost::asio::awaitable<void> run_pairing_session(std::shared_ptr<Tarn>, Socket socket) {
  co_await close_socket(std::move(socket), CloseCode::Normal, "");
}

}  // namespace tarn::server
