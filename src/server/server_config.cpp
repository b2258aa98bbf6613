/*
 * Fills in the configuration's run-time default, the desktop name, and expands a configured port
 * into the list of ports to try.
 */
#include "server/server_config.hpp"

#include <algorithm>

#include "common/environment.hpp"
#include "common/text.hpp"

namespace tarn::server {

ServerConfig ServerConfig::defaults() {
  ServerConfig config;
  config.desktop_name = desktop_name_from_environment();
  return config;
}

std::string desktop_name_from_environment() {
  const std::optional<std::string> name = environment_variable("COMPUTERNAME");
  if (!name) return "Tarn";
  // The lossy conversion alters invalid input, so a result equal to the original means the name
  // was valid UTF-8.
  return from_utf8_lossy(*name) == *name ? *name : "Tarn";
}

std::vector<std::uint16_t> candidate_ports(std::uint16_t port) {
  if (port == 0) return {0};
  // The end is exclusive: 53340 gives 53340 to 53349, while 65530 is capped and gives 65530 to
  // 65534.
  const unsigned end = std::min(unsigned{port} + 10, 65535u);
  std::vector<std::uint16_t> ports;
  for (unsigned candidate = port; candidate < end; ++candidate) ports.push_back(static_cast<std::uint16_t>(candidate));
  return ports;
}

}  // namespace tarn::server
