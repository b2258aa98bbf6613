// What the asset run-time tests share: a fresh cache directory, a client of
// the fake League client, and running one coroutine with a blocking pool.
#pragma once

#include <filesystem>
#include <string>

#include <boost/asio/thread_pool.hpp>
#include <gtest/gtest.h>

#include "assets/asset_cache.hpp"
#include "lcu/client.hpp"
#include "support/async_run.hpp"
#include "support/fake_game_data.hpp"
#include "support/temp_directory.hpp"

namespace tarn::testing {

using assets::AssetCache;
using assets::DiskCache;

// A cache root of its own under the temporary directory, removed at the end.
class TempRoot : public TempDirectory {
 public:
  TempRoot() : TempDirectory("tarn-assets-") {}
};

inline lcu::LcuClient client_of(const FakeLcu& lcu) {
  return *lcu::LcuClient::create(lcu.credentials(), nullptr, {lcu.root_pem(), std::chrono::milliseconds(2000)});
}

// The fake League client, a cache root, a blocking pool and the one
// io_context every coroutine of a test runs on: League client handles keep
// pooled connections of the context they ran on, and the published state
// keeps a handle, so the context must outlive every cache of the test.
struct AssetFixture : ::testing::Test {
  boost::asio::io_context io;
  FakeLcu lcu;
  TempRoot root;
  boost::asio::thread_pool pool{2};

  AssetCache empty_cache() { return AssetCache(DiskCache(root.path(), pool.get_executor())); }

  // Runs `body()` to its end on `io`.
  template <class Body>
  void run(Body body, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    bool finished = false;
    boost::asio::co_spawn(
        io,
        [&]() -> boost::asio::awaitable<void> {
          co_await body();
          finished = true;
        },
        [](std::exception_ptr e) {
          if (e) std::rethrow_exception(e);
        });
    io.restart();
    io.run_for(limit);
    ASSERT_TRUE(finished) << "the coroutine did not finish";
  }

  // The cache as the program opens it at start-up.
  AssetCache open() {
    std::optional<AssetCache> opened;
    run([&]() -> boost::asio::awaitable<void> {
      opened = co_await assets::open_asset_cache(root.path(), pool.get_executor());
    });
    return *opened;
  }

  assets::AssetResult attach(const AssetCache& cache, std::string version, std::optional<std::string> locale) {
    assets::AssetResult result = assets::AssetError();
    run([&]() -> boost::asio::awaitable<void> {
      result = co_await assets::attach_assets(cache, client_of(lcu), version, locale);
    });
    return result;
  }

  assets::ImageResult image(const AssetCache& cache, std::string version, assets::AssetRef asset) {
    assets::ImageResult result = assets::AssetError();
    run([&]() -> boost::asio::awaitable<void> { result = co_await cache.image(version, asset); });
    return result;
  }
};

}  // namespace tarn::testing
