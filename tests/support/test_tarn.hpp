// A device server's shared state of its own for one test: a fresh directory
// with the paired-device store and the asset cache, and whatever core link
// the test stands in for the core.
#pragma once

#include <filesystem>
#include <memory>

#include <boost/asio/thread_pool.hpp>

#include "common/runtime.hpp"
#include "server/core_link.hpp"
#include "server/tarn.hpp"
#include "support/temp_directory.hpp"

namespace tarn::testing {

class TestTarn {
 public:
  // `core` may be null for tests that never reach the core.
  explicit TestTarn(std::shared_ptr<const server::CoreLink> core = nullptr, server::SessionTimings timings = {},
                    std::string desktop_name = "Test Desktop");
  ~TestTarn();
  TestTarn(const TestTarn&) = delete;
  TestTarn& operator=(const TestTarn&) = delete;

  const std::filesystem::path& dir() const { return dir_.path(); }
  std::filesystem::path devices_file() const { return dir() / "devices.json"; }
  const std::shared_ptr<server::Tarn>& tarn() const { return tarn_; }
  server::Tarn& operator*() const { return *tarn_; }
  server::Tarn* operator->() const { return tarn_.get(); }
  // A pool for the blocking work a session hands off.
  BlockingExecutor blocking() const { return pool_.get_executor(); }

 private:
  TempDirectory dir_{"tarn-server-"};
  mutable boost::asio::thread_pool pool_{1};
  std::shared_ptr<server::Tarn> tarn_;
};

}  // namespace tarn::testing
