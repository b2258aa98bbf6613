// Starting and driving the device server: start_server binds the first free
// port of the configured range on a thread of its own and returns the handle
// through which the desktop opens pairing codes, lists and revokes devices,
// counts live sessions and stops the server.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/ip/address.hpp>

#include "common/result.hpp"
#include "server/core_link.hpp"
#include "server/store/device_store.hpp"
#include "server/relay/relay_status.hpp"
#include "server/server_config.hpp"
#include "server/tarn.hpp"
#include "common/watch.hpp"

namespace tarn::server {

class HttpServer;

// A failure to start the server or to open a pairing code, as its text.
struct ServerError {
  std::string message;
  const std::string& to_string() const { return message; }
};

// A pairing code just shown, with the URL that the desktop's QR code carries.
struct PairingOffer {
  std::string code;
  std::string url;  // "http://{lan address}:{port}/#pair={code}"
  std::chrono::seconds ttl;
};

inline constexpr std::chrono::seconds kPairingTtl{120};

class RunningServer {
 public:
  RunningServer(std::shared_ptr<HttpServer> http, std::thread thread, std::shared_ptr<Tarn> tarn,
                WatchReceiver<RelayStatus> relay_status, boost::asio::ip::address local_ip, std::uint16_t port,
                boost::asio::ip::address lan_ip);
  RunningServer(RunningServer&&) noexcept;
  RunningServer& operator=(RunningServer&&) = delete;
  // Stops the server if that has not happened yet.
  ~RunningServer();

  // "192.168.1.20:53340": the address the server listens on.
  std::string local_addr() const;
  std::uint16_t port() const { return port_; }
  const boost::asio::ip::address& lan_ip() const { return lan_ip_; }
  // "http://192.168.1.20:53340": how devices on the network reach the server.
  std::string lan_url() const;
  const std::shared_ptr<Tarn>& tarn() const { return tarn_; }

  Result<PairingOffer, ServerError> open_pairing();
  Result<PairingOffer, ServerError> open_pairing_for(std::chrono::seconds ttl);
  void hide_pairing_code();
  // Positioned at the current status: waiting for a change waits for the next.
  WatchReceiver<PairingState> subscribe_pairing() const;
  // The relay client's status (configured, registered, last error), at the
  // seen mark of the receiver the server keeps.
  WatchReceiver<RelayStatus> relay_status() const;

  std::vector<Device> list_devices() const;
  std::size_t live_session_count() const;
  // Removes the device and closes its live sessions (4002 "device revoked");
  // whether a device was removed. A store that cannot be saved keeps the
  // device and its sessions and gives the error.
  Result<bool, StoreError> revoke_device(const std::string& id);

  // Stops accepting, lets requests in progress finish briefly, then ends
  // every connection; returns within two seconds. The handle stays usable for
  // the store, pairing and the registry.
  void stop_server();

 private:
  std::shared_ptr<HttpServer> http_;
  std::thread thread_;  // "tarn-server", which accepts the connections
  std::shared_ptr<Tarn> tarn_;
  WatchReceiver<RelayStatus> relay_status_;
  boost::asio::ip::address local_ip_;
  std::uint16_t port_ = 0;
  boost::asio::ip::address lan_ip_;
};

// Starts the server thread ("tarn-server") and waits until it has bound a
// port or given up. With a relay URL configured, the relay client starts on
// that thread once the port is bound.
Result<RunningServer, ServerError> start_server(ServerConfig config, std::unique_ptr<DeviceStore> devices,
                                                std::shared_ptr<const CoreLink> core, assets::AssetCache assets);

}  // namespace tarn::server
