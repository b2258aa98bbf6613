// A Core built directly, without the main task, so that tests call its
// handlers one by one; with a client of the fake League client when asked.
#pragma once

#include <chrono>
#include <optional>

#include <boost/asio/io_context.hpp>

#include "core/engine/core.hpp"
#include "support/engine_harness.hpp"
#include "support/fake_lcu.hpp"
#include "support/fake_league_state.hpp"

namespace tarn::core::testing {

struct CoreParts {
  Core core;
  WatchReceiver<State> state;
  WatchReceiver<ClientSlot> client;
  NamesReceiver names;
};

inline CoreParts make_core(boost::asio::any_io_executor tasks) {
  auto [state_tx, state_rx] = make_watch(std::make_shared<const State>());
  auto [client_tx, client_rx] = make_watch(std::make_shared<const ClientSlot>());
  auto [names_tx, names_rx] = make_unbounded_channel<SummonerName>();
  Core core(std::move(state_tx), std::move(client_tx), std::move(names_tx), std::nullopt, std::move(tasks),
            short_timings());
  return CoreParts{std::move(core), std::move(state_rx), std::move(client_rx), std::move(names_rx)};
}

// A connected Core on a single-threaded context, its client talking to the
// fake League client.
class CoreOnFake {
 public:
  CoreOnFake() {
    auto client = lcu::LcuClient::create(lcu_.credentials(), nullptr, lcu::ClientOptions{lcu_.root_pem(), 2s});
    if (client) parts_.core.client = std::move(*client);
    parts_.core.side.connection = ConnectionInfo{};
  }

  Core& core() { return parts_.core; }
  CoreParts& parts() { return parts_; }
  tarn::testing::FakeLcu& lcu() { return lcu_; }
  tarn::testing::FakeLeagueState& league() { return league_; }

  // Runs one handler to its end.
  void run(boost::asio::awaitable<void> handler) { tarn::testing::run_on(io_, std::move(handler)); }

 private:
  tarn::testing::FakeLcu lcu_;
  tarn::testing::FakeLeagueState league_{lcu_};
  boost::asio::io_context io_;
  CoreParts parts_ = make_core(io_.get_executor());
};

}  // namespace tarn::core::testing
