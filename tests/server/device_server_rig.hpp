// The device server started for real on 127.0.0.1 with a port of the system's
// choosing, in a directory of its own, with the core link the test chooses:
// the frame of the end-to-end tests, whose devices reach it over loopback.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/thread_pool.hpp>

#include "crypto/identity.hpp"
#include "server/core_link.hpp"
#include "server/server.hpp"

#include "support/temp_directory.hpp"

namespace tarn::testing {

// A device stored as paired without going through pairing.
struct StoredDevice {
  crypto::KeyPair key;
  server::Device device;
};

class DeviceServerRig {
 public:
  // `adjust` changes the configuration before the server starts (a relay URL, say).
  explicit DeviceServerRig(std::shared_ptr<const server::CoreLink> core, server::SessionTimings timings = {},
                           const std::function<void(server::ServerConfig&)>& adjust = {});
  // Stops the server; sessions still open end with it.
  ~DeviceServerRig();
  DeviceServerRig(const DeviceServerRig&) = delete;
  DeviceServerRig& operator=(const DeviceServerRig&) = delete;

  server::RunningServer& server() { return *server_; }
  std::uint16_t port() const { return server_->port(); }
  const crypto::PublicKey& desktop_key() const;
  const std::string& desktop_id() const;

  // A new pairing code, as the desktop shows it.
  std::string open_code();
  StoredDevice add_device(const std::string& name);

 private:
  TempDirectory dir_{"tarn-e2e-"};
  boost::asio::thread_pool pool_{1};  // the asset cache's file work
  std::optional<server::RunningServer> server_;
};

}  // namespace tarn::testing
