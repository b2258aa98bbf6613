// The address that devices on the network use to reach this desktop, and the
// text form of socket addresses in URLs and log lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <boost/asio/ip/address.hpp>

namespace tarn::server {

// The local address of the interface that outgoing traffic would leave by:
// a UDP socket "connected" to a documentation address, which sends nothing.
// None when any step fails.
std::optional<boost::asio::ip::address> probe_lan_ip();

// The bind address itself unless it is unspecified (0.0.0.0 or ::); then the
// probed address, or the bind address when the probe finds none.
boost::asio::ip::address lan_ip_for(const boost::asio::ip::address& bind);

// "192.168.1.20:53340", or "[fe80::1]:53340" for IPv6.
std::string socket_address_text(const boost::asio::ip::address& ip, std::uint16_t port);

}  // namespace tarn::server
