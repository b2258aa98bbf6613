/*
 * Checks the server's default settings, the list of ports it may try and the choice and spelling
 * of its network address. The defaults read the environment on each call, so the name test changes
 * the variable between calls. The address test compares with a live probe, because that result
 * depends on the machine.
 */
#include "server/server_config.hpp"

#include <gtest/gtest.h>

#include "server/http/lan_address.hpp"
#include "support/scoped_variable.hpp"

namespace tarn::server {
namespace {

namespace ip = boost::asio::ip;

TEST(ServerConfig, DefaultsAndTheDesktopName) {
  testing::ScopedVariable name("COMPUTERNAME", std::nullopt);
  ServerConfig config = ServerConfig::defaults();
  EXPECT_EQ(config.desktop_name, "Tarn");
  EXPECT_EQ(config.port, 53340);
  EXPECT_EQ(config.bind, ip::make_address("0.0.0.0"));
  EXPECT_EQ(config.web_dir, std::nullopt);
  EXPECT_EQ(config.relay_url, std::nullopt);

  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {"GAMING-PC", "GAMING-PC"},
      {"", ""},
      {"Büro", "Büro"},
      {std::string("PC\xff"), "Tarn"},  // not UTF-8
  };
  // The fallback name is for an unset or non-UTF-8 variable; one that is set but empty gives an
  // empty name.
  for (const auto& [value, expected] : cases) {
    name.set(value);
    EXPECT_EQ(ServerConfig::defaults().desktop_name, expected) << *value;
  }
}

// The list stops at 65534 even if that leaves fewer than ten, which makes 65525 the last start
// with a full list. Port 0 stands alone, since it asks the system to pick.
TEST(CandidatePorts, TenFromThePortCappedBelow65535) {
  EXPECT_EQ(candidate_ports(0), std::vector<std::uint16_t>{0});
  EXPECT_EQ(candidate_ports(65535), std::vector<std::uint16_t>{});
  EXPECT_EQ(candidate_ports(65530), (std::vector<std::uint16_t>{65530, 65531, 65532, 65533, 65534}));
  const auto defaults = candidate_ports(53340);
  ASSERT_EQ(defaults.size(), 10u);
  EXPECT_EQ(defaults.front(), 53340);
  EXPECT_EQ(defaults.back(), 53349);
  EXPECT_EQ(candidate_ports(65525).back(), 65534);
}

TEST(LanAddress, ABindAddressIsUsedAsItIsUnlessUnspecified) {
  EXPECT_EQ(lan_ip_for(ip::make_address("127.0.0.1")), ip::make_address("127.0.0.1"));
  EXPECT_EQ(lan_ip_for(ip::make_address("::1")), ip::make_address("::1"));
  // The probe sends nothing, so it runs here too; without a route it falls
  // back to the bind address.
  const auto probed = probe_lan_ip();
  EXPECT_EQ(lan_ip_for(ip::make_address("0.0.0.0")), probed.value_or(ip::make_address("0.0.0.0")));
  if (probed) EXPECT_TRUE(probed->is_v4()) << probed->to_string();

  EXPECT_EQ(socket_address_text(ip::make_address("192.168.1.20"), 53340), "192.168.1.20:53340");
  // An IPv6 address needs the brackets to keep its own colons apart from the one before the port.
  EXPECT_EQ(socket_address_text(ip::make_address("fe80::1"), 53340), "[fe80::1]:53340");
  EXPECT_EQ(socket_address_text(ip::make_address("0.0.0.0"), 0), "0.0.0.0:0");
}

}  // namespace
}  // namespace tarn::server
