// League client events from the fake client's socket to the new State on the
// core's watch, through the real supervisor and main loop, with a
// champion-select-sized store; against the same frames through parse_event,
// RawStore::apply and derive_state called directly. Prints the rates, the
// process CPU per event, the latencies and how the two compare.
//
// The pipeline's CPU is the whole process's: it includes the fake client's
// own TLS writes and the observer that waits for each State, so the ratio is
// an upper bound on what the core adds.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "common/json.hpp"
#include "common/runtime.hpp"
#include "core/engine/handle.hpp"
#include "core/raw/raw_store.hpp"
#include "core/view/derive.hpp"
#include "lcu/event_frames.hpp"
#include "champ_select_events.hpp"
#include "latency_record.hpp"
#include "ratio_reporter.hpp"
#include "support/fake_lcu.hpp"
#include "support/fake_league_state.hpp"
#include "support/league_fixtures.hpp"

namespace {

namespace asio = boost::asio;
namespace league = tarn::testing::league;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kBatch = 200;

using tarn::bench::kSessionPath;
using tarn::bench::process_cpu_seconds;
using tarn::bench::session_frame;

tarn::bench::LatencyRecord pipeline_measured;
tarn::bench::LatencyRecord direct_measured;

// The fake client in champion select, the core connected to it, and an
// observer thread that waits for each new State.
struct Pipeline {
  Pipeline() {
    ::setenv("TARN_LCU_URL", lcu.base_url().c_str(), 1);
    ::setenv("TARN_LCU_TOKEN", lcu.credentials().token.c_str(), 1);
    tarn::bench::load_champ_select(state);
    tarn::core::CoreOptions options;
    options.client_options = tarn::lcu::ClientOptions{lcu.root_pem(), 10s};
    options.probe_interval = 10ms;
    handle.emplace(tarn::core::start_core(runtime.executor(), runtime.blocking_executor(), std::move(options)));
    observer_thread = std::thread([this] { observer.run(); });
    connected = wait_for([](const tarn::core::State& s) { return s.champ_select.has_value(); }, 10s);
  }
  ~Pipeline() {
    handle.reset();
    work.reset();
    observer_thread.join();
  }

  template <class Wanted>
  bool wait_for(Wanted wanted, std::chrono::milliseconds limit = 5s) {
    auto task = [this, wanted]() -> asio::awaitable<bool> {
      tarn::WatchReceiver<tarn::core::State> receiver = handle->state;
      for (;;) {
        if (wanted(*receiver.borrow_and_update())) co_return true;
        if (!co_await receiver.changed()) co_return false;
      }
    };
    auto done = asio::co_spawn(observer, task(), asio::use_future);
    return done.wait_for(limit) == std::future_status::ready && done.get();
  }

  tarn::testing::FakeLcu lcu;
  tarn::testing::FakeLeagueState state{lcu};
  tarn::Runtime runtime{2, 1};
  asio::io_context observer;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work{observer.get_executor()};
  std::thread observer_thread;
  std::optional<tarn::core::CoreHandle> handle;
  bool connected = false;
};

void BM_SocketToState(benchmark::State& bench) {
  static Pipeline pipeline;
  if (!pipeline.connected) {
    bench.SkipWithError("the core did not mirror the fake client");
    return;
  }
  static int next_left = 30000;
  for (auto _ : bench) {
    // Frames are built before the clock starts, as the direct run's are.
    bench.PauseTiming();
    std::vector<std::string> frames;
    for (int i = 1; i <= kBatch; ++i) frames.push_back(session_frame(next_left + i));
    bench.ResumeTiming();
    const double cpu_before = process_cpu_seconds();
    for (int i = 0; i < kBatch; ++i) {
      const int left = ++next_left;
      const auto pushed = Clock::now();
      pipeline.lcu.push_text(std::move(frames[static_cast<std::size_t>(i)]));
      const bool seen = pipeline.wait_for([left](const tarn::core::State& s) {
        return s.champ_select && s.champ_select->time_left_ms == static_cast<std::uint64_t>(left);
      });
      if (!seen) {
        bench.SkipWithError("an event never reached the State");
        return;
      }
      pipeline_measured.latencies_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - pushed).count());
    }
    pipeline_measured.cpu_seconds += process_cpu_seconds() - cpu_before;
    pipeline_measured.count += kBatch;
  }
  bench.SetItemsProcessed(bench.iterations() * kBatch);
}
BENCHMARK(BM_SocketToState)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ParseApplyDerive(benchmark::State& bench) {
  tarn::core::RawStore raw;
  raw.set("/lol-gameflow/v1/gameflow-phase", league::gameflow_phase("ChampSelect"));
  raw.set("/lol-game-queues/v1/queues", league::game_queues());
  raw.set("/lol-lobby/v2/lobby", league::flex_lobby());
  raw.set("/lol-lobby/v2/received-invitations", league::received_invitations());
  raw.set("/lol-perks/v1/pages", league::rune_pages());
  raw.set("/lol-perks/v1/currentpage", league::current_rune_page());
  raw.set("/lol-champ-select/v1/skin-carousel-skins", league::skin_carousel());
  tarn::core::SideData side;
  side.connection = tarn::core::ConnectionInfo{"en_GB", "EUW", "14.12.593.6924"};
  std::vector<std::string> frames;
  for (int i = 0; i < kBatch; ++i) frames.push_back(session_frame(20000 + i));
  tarn::core::State published;
  for (auto _ : bench) {
    const double cpu_before = process_cpu_seconds();
    for (const auto& frame : frames) {
      const auto started = Clock::now();
      auto payload = tarn::lcu::parse_event(frame);
      if (!payload || !raw.apply(*payload)) bench.SkipWithError("the frame does not apply");
      tarn::core::State next = tarn::core::derive_state(raw, side);
      if (!(next == published)) published = std::move(next);
      direct_measured.latencies_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - started).count());
    }
    direct_measured.cpu_seconds += process_cpu_seconds() - cpu_before;
    direct_measured.count += kBatch;
  }
  bench.SetItemsProcessed(bench.iterations() * kBatch);
}
BENCHMARK(BM_ParseApplyDerive)->UseRealTime()->Unit(benchmark::kMillisecond);

void print_comparison(const tarn::bench::RatioReporter& reporter) {
  const auto pipeline = reporter.time_of("BM_SocketToState");
  const auto direct = reporter.time_of("BM_ParseApplyDerive");
  if (!pipeline || !direct) return;
  std::printf("socket to State: %.0f events/s, process CPU %.1f us/event, latency p50 %.1f us, p99 %.1f us\n",
              kBatch / (*pipeline / 1e3), pipeline_measured.cpu_us_each(), pipeline_measured.percentile(0.5),
              pipeline_measured.percentile(0.99));
  std::printf("parse + apply + derive: %.0f events/s, CPU %.1f us/event, latency p50 %.1f us, p99 %.1f us\n",
              kBatch / (*direct / 1e3), direct_measured.cpu_us_each(), direct_measured.percentile(0.5),
              direct_measured.percentile(0.99));
  if (direct_measured.cpu_us_each() > 0) {
    std::printf("CPU per event, pipeline / direct: %.2f\n",
                pipeline_measured.cpu_us_each() / direct_measured.cpu_us_each());
  }
}

}  // namespace

int main(int argc, char** argv) { return tarn::bench::run_and_compare(argc, argv, print_comparison); }
