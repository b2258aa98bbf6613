// The listening socket on Windows: exclusive address use, so that no other
// socket can take the server's port while it listens.
#include <winsock2.h>

#include <boost/asio/detail/socket_option.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <gtest/gtest.h>

#include "server/http/listen_socket.hpp"

namespace tarn::server {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using ExclusiveAddressUse = asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>;

// Opens, prepares as the server does, binds and listens.
boost::system::error_code listen(tcp::acceptor& acceptor, std::uint16_t port) {
  boost::system::error_code error;
  acceptor.open(tcp::v4(), error);
  if (!error) prepare_listen_socket(acceptor, error);
  if (!error) acceptor.bind({asio::ip::address_v4::loopback(), port}, error);
  if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
  return error;
}

TEST(ListenSocket, HoldsItsPortAloneAndFreesItWhenClosed) {
  asio::io_context context;
  tcp::acceptor server(context);
  ASSERT_FALSE(listen(server, 0));
  ExclusiveAddressUse exclusive;
  server.get_option(exclusive);
  EXPECT_TRUE(exclusive.value());
  const std::uint16_t port = server.local_endpoint().port();

  // Another program asking to share the address does not get the port.
  tcp::acceptor intruder(context);
  boost::system::error_code error;
  intruder.open(tcp::v4(), error);
  ASSERT_FALSE(error);
  intruder.set_option(asio::socket_base::reuse_address(true), error);
  ASSERT_FALSE(error);
  intruder.bind({asio::ip::address_v4::loopback(), port}, error);
  EXPECT_TRUE(error) << "a second socket bound the listening port";
  intruder.close(error);

  // Neither does a second server.
  tcp::acceptor second(context);
  EXPECT_TRUE(listen(second, port));

  // Once closed, a restarted server binds the port again.
  server.close();
  tcp::acceptor restarted(context);
  EXPECT_FALSE(listen(restarted, port));
}

}  // namespace
}  // namespace tarn::server
