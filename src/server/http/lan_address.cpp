/*
 * Picks an address to show other devices for a given bind address, and formats addresses with
 * their port.
 */
#include "server/http/lan_address.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <fmt/format.h>

namespace tarn::server {
namespace asio = boost::asio;

std::optional<asio::ip::address> probe_lan_ip() {
  asio::io_context io;
  asio::ip::udp::socket socket(io);
  boost::system::error_code error;
  socket.open(asio::ip::udp::v4(), error);
  // Each step runs only while `error` is clear, so the first failure is the one the check below
  // sees.
  if (!error) socket.bind({asio::ip::address_v4::any(), 0}, error);
  if (!error) socket.connect({asio::ip::make_address_v4("192.0.2.1"), 80}, error);
  if (error) return std::nullopt;
  const auto local = socket.local_endpoint(error);
  if (error) return std::nullopt;
  return local.address();
}

asio::ip::address lan_ip_for(const asio::ip::address& bind) {
  if (!bind.is_unspecified()) return bind;
  return probe_lan_ip().value_or(bind);
}

std::string socket_address_text(const asio::ip::address& ip, std::uint16_t port) {
  if (ip.is_v6()) return fmt::format("[{}]:{}", ip.to_string(), port);
  return fmt::format("{}:{}", ip.to_string(), port);
}

}  // namespace tarn::server
