/*
 * Builds a server from a device store, a configuration and an asset cache, and turns a failure at
 * any of these steps into an exception, so a rig that exists has a running server. The accessors
 * and add_device() then work on the server's own device store in the same process, not over the
 * network. On the way out the server stops first, and only then is the pool joined that does the
 * cache's file work.
 */
#include "server/device_server_rig.hpp"

#include <stdexcept>
#include <utility>

#include <boost/asio/ip/address.hpp>

#include "support/test_device.hpp"

namespace tarn::testing {

DeviceServerRig::DeviceServerRig(std::shared_ptr<const server::CoreLink> core, server::SessionTimings timings,
                                 const std::function<void(server::ServerConfig&)>& adjust) {
  auto store = server::DeviceStore::open(dir_.path() / "devices.json");
  if (!store) throw std::runtime_error("test store: " + store.error().message);
  server::ServerConfig config;
  config.desktop_name = "Test Desktop";
  config.port = 0;
  config.bind = boost::asio::ip::make_address("127.0.0.1");
  config.timings = timings;
  // Runs after the defaults are set, so it can override them.
  if (adjust) adjust(config);
  assets::AssetCache cache(assets::DiskCache(dir_.path() / "assets", pool_.get_executor()));
  auto started = server::start_server(std::move(config), std::move(*store), std::move(core), std::move(cache));
  if (!started) throw std::runtime_error("start_server: " + started.error().message);
  server_.emplace(std::move(*started));
}

DeviceServerRig::~DeviceServerRig() {
  server_.reset();
  pool_.join();
}

const crypto::PublicKey& DeviceServerRig::desktop_key() const {
  return server_->tarn()->devices->keypair().public_key;
}

const std::string& DeviceServerRig::desktop_id() const { return server_->tarn()->devices->desktop_id(); }

std::string DeviceServerRig::open_code() {
  auto offer = server_->open_pairing();
  if (!offer) throw std::runtime_error("open_pairing: " + offer.error().message);
  return offer->code;
}

StoredDevice DeviceServerRig::add_device(const std::string& name) {
  // The private key stays with the test; the store is given only the public half.
  StoredDevice stored{new_device_key(), {}};
  auto added = server_->tarn()->devices->add_device(stored.key.public_key, name);
  if (!added) throw std::runtime_error("add_device: " + added.error().message);
  stored.device = std::move(*added);
  return stored;
}

}  // namespace tarn::testing
