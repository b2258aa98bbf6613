#include "server/http/listen_socket.hpp"

namespace tarn::server {

// On Linux SO_REUSEADDR does not allow two listeners on one port; it only
// ignores connections in TIME_WAIT.
void prepare_listen_socket(boost::asio::ip::tcp::acceptor& acceptor, boost::system::error_code& error) {
  acceptor.set_option(boost::asio::socket_base::reuse_address(true), error);
}

}  // namespace tarn::server
