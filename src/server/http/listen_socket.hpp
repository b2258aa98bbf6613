// Platform settings of the server's listening socket.
#pragma once

#include <boost/asio/ip/tcp.hpp>

namespace tarn::server {

// Called between open and bind. Lets a restarted server bind its port again
// while connections of the previous run linger in TIME_WAIT, without letting
// a second server take a port that is in use.
void prepare_listen_socket(boost::asio::ip::tcp::acceptor& acceptor, boost::system::error_code& error);

}  // namespace tarn::server
