#include "support/test_tarn.hpp"

#include <random>
#include <stdexcept>
#include <string>

namespace tarn::testing {
namespace {

std::filesystem::path fresh_directory() {
  std::random_device random;
  auto dir = std::filesystem::temp_directory_path() / ("tarn-server-" + std::to_string(random()));
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace

TestTarn::TestTarn(std::shared_ptr<const server::CoreLink> core, server::SessionTimings timings,
                   std::string desktop_name)
    : dir_(fresh_directory()) {
  auto store = server::DeviceStore::open(devices_file());
  if (!store) throw std::runtime_error("test store: " + store.error().message);
  assets::AssetCache cache(assets::DiskCache(dir_ / "assets", pool_.get_executor()));
  tarn_ = std::make_shared<server::Tarn>(std::move(*store), std::move(desktop_name), std::nullopt, std::move(core),
                                         std::move(cache), timings);
}

TestTarn::~TestTarn() {
  tarn_.reset();
  pool_.join();
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

}  // namespace tarn::testing
