/*
 * Sets up the server state under test on a temporary directory and a one-thread pool, and takes it
 * down state first, pool second.
 */
#include "support/test_tarn.hpp"

#include <stdexcept>
#include <string>

namespace tarn::testing {

TestTarn::TestTarn(std::shared_ptr<const server::CoreLink> core, server::SessionTimings timings,
                   std::string desktop_name) {
  auto store = server::DeviceStore::open(devices_file());
  if (!store) throw std::runtime_error("test store: " + store.error().message);
  assets::AssetCache cache(assets::DiskCache(dir() / "assets", pool_.get_executor()));
  tarn_ = std::make_shared<server::Tarn>(std::move(*store), std::move(desktop_name), std::nullopt, std::move(core),
                                         std::move(cache), timings);
}

TestTarn::~TestTarn() {
  // Lets go of the state before waiting for work still in the pool.
  tarn_.reset();
  pool_.join();
}

}  // namespace tarn::testing
