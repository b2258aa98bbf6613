// The core started against the fake League client, found through
// TARN_LCU_URL by the real supervisor, on a short clock; and ways to wait
// for what it publishes.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "common/runtime.hpp"
#include "core/engine/handle.hpp"
#include "support/fake_lcu.hpp"
#include "support/fake_league_state.hpp"
#include "support/scoped_variable.hpp"

namespace tarn::core::testing {

using namespace std::chrono_literals;

// The Part's periods scaled down so that tests take a fraction of a second.
CoreTimings short_timings();

class EngineHarness {
 public:
  EngineHarness();
  // Lets go of the handle and waits until the core has ended.
  ~EngineHarness();

  // Starts the core; `adjust` may change its options first.
  void start(const std::function<void(CoreOptions&)>& adjust = {});

  tarn::testing::FakeLcu& lcu() { return lcu_; }
  tarn::testing::FakeLeagueState& league() { return league_; }
  // The Live Client Data API's stand-in.
  tarn::testing::FakeLeagueState& live() { return live_state_; }
  CoreHandle& handle() { return *handle_; }

  // The published State, current or next, that satisfies `wanted`; none
  // when none does within `limit`.
  std::optional<State> await_state(const std::function<bool(const State&)>& wanted,
                                   std::chrono::milliseconds limit = 5s);
  // Whether the client watch comes to hold a client (or none) within `limit`.
  bool await_client(bool present, std::chrono::milliseconds limit = 5s);
  CommandResult execute(Command cmd);

  // Counts the wake-ups of a follower of the state watch from now on.
  void count_wakeups();
  std::size_t wakeups() const { return *wakeups_; }

  Runtime& runtime() { return *runtime_; }

 private:
  tarn::testing::FakeLcu lcu_;
  tarn::testing::FakeLeagueState league_{lcu_};
  tarn::testing::FakeLcu live_lcu_{tarn::testing::FakeLcuOptions{.token = std::nullopt}};
  tarn::testing::FakeLeagueState live_state_{live_lcu_};
  tarn::testing::ScopedVariable url_{"TARN_LCU_URL", lcu_.base_url()};
  tarn::testing::ScopedVariable token_{"TARN_LCU_TOKEN", lcu_.credentials().token};
  std::shared_ptr<std::atomic<std::size_t>> wakeups_ = std::make_shared<std::atomic<std::size_t>>(0);
  std::unique_ptr<Runtime> runtime_ = std::make_unique<Runtime>(2, 2);
  std::optional<CoreHandle> handle_;
  std::optional<WatchReceiver<State>> closed_probe_;
};

}  // namespace tarn::core::testing
