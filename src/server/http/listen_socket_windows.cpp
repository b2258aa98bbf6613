// The listening socket on Windows.
#include <winsock2.h>

#include <boost/asio/detail/socket_option.hpp>

#include "server/http/listen_socket.hpp"

namespace tarn::server {

// On Windows SO_REUSEADDR would let another program bind the port in use and
// take connections meant for Tarn. Exclusive address use forbids that.
// Windows binds a port whose earlier connections linger in TIME_WAIT without
// any option, so a restarted server needs nothing more.
void prepare_listen_socket(boost::asio::ip::tcp::acceptor& acceptor, boost::system::error_code& error) {
  using ExclusiveAddressUse = boost::asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>;
  acceptor.set_option(ExclusiveAddressUse(true), error);
}

}  // namespace tarn::server
