// The snapshot that fills a new store when the League client connects: every
// watched path fetched at once, the answers stored once all are in.
#include "core/raw/raw_snapshot.hpp"

#include <exception>
#include <utility>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "common/log.hpp"
#include "core/raw/raw_store.hpp"
#include "core/raw/tracked_paths.hpp"
#include "lcu/client.hpp"

namespace tarn::core {

namespace {

namespace asio = boost::asio;

asio::awaitable<FetchedPath> with_path(asio::awaitable<lcu::LcuResult<std::optional<json::Value>>> pending,
                                       std::string path) {
  auto outcome = co_await std::move(pending);
  co_return FetchedPath{std::move(path), std::move(outcome)};
}

// Holds its own copy of the client, so the caller's may go before the snapshot ends.
asio::awaitable<RawStore> take_snapshot(lcu::LcuClient client) {
  // The fetches take turns on one strand, as the steps of a single task do,
  // even when the calling task runs on a pool of threads.
  const auto strand = asio::make_strand(co_await asio::this_coro::executor);
  using Fetch = decltype(asio::co_spawn(strand, fetch_path(client, {}), asio::deferred));
  std::vector<Fetch> fetches;
  fetches.reserve(TRACKED_PATHS.size());
  for (const std::string_view path : TRACKED_PATHS) {
    fetches.push_back(asio::co_spawn(strand, fetch_path(client, std::string(path)), asio::deferred));
  }

  // Results come back in the order of the fetches, whatever order they finished in.
  auto [finish_order, exceptions, fetched] =
      co_await asio::experimental::make_parallel_group(std::move(fetches))
          .async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);

  // A fetch reports the League client's failures as values; an exception is
  // a fault of this process and goes to the caller as if awaited directly.
  for (const std::exception_ptr& exception : exceptions) {
    if (exception) std::rethrow_exception(exception);
  }

  RawStore store;
  for (std::size_t i = 0; i < TRACKED_PATHS.size(); ++i) {
    // The table's own text is the key.
    const std::string_view path = TRACKED_PATHS[i];
    auto& outcome = fetched[i].outcome;
    if (!outcome) {
      log::get("tarn_core::raw")->debug("snapshot {}: {}", path, outcome.error());
      continue;
    }
    store.set(path, std::move(*outcome));
  }
  co_return store;
}

}  // namespace

asio::awaitable<FetchedPath> fetch_path(const lcu::LcuClient& client, std::string path) {
  // get() starts from a copy of the client's state, so the reference is not
  // held past this call.
  auto pending = client.get(path);
  return with_path(std::move(pending), std::move(path));
}

asio::awaitable<RawStore> RawStore::snapshot(const lcu::LcuClient& client) { return take_snapshot(client); }

}  // namespace tarn::core
