// The device server's configuration, with the defaults the desktop starts from.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/ip/address.hpp>

#include "server/http/connection_limits.hpp"
#include "server/relay/relay_options.hpp"
#include "server/tarn.hpp"

namespace tarn::server {

struct ServerConfig {
  std::string desktop_name;
  std::uint16_t port = 53340;
  boost::asio::ip::address bind = boost::asio::ip::address_v4::any();
  std::optional<std::filesystem::path> web_dir;
  // The relay's base URL ("https://relay.example"); the relay client runs
  // only when one is set, and nothing sets one by default.
  std::optional<std::string> relay_url;
  // The relay client's waits and trust; only tests change them.
  RelayOptions relay;
  // How long sessions wait on devices; only tests change them.
  SessionTimings timings;
  // How many connections one address and all together may hold; only tests change them.
  ConnectionLimits connection_limits;

  // The desktop name from COMPUTERNAME, port 53340 on every interface, no web
  // directory and no relay.
  static ServerConfig defaults();
};

// COMPUTERNAME when it is set and valid UTF-8 (an empty value stays empty),
// otherwise "Tarn".
std::string desktop_name_from_environment();

// The ports tried in order: [port, min(port + 10, 65535)), or only 0 (any
// free port) for 0. Port 65535 gives none.
std::vector<std::uint16_t> candidate_ports(std::uint16_t port);

}  // namespace tarn::server
