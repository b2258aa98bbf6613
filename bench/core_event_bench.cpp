// League client events from the fake client's socket to the new State on the
// core's watch, through the real supervisor and main loop, with a
// champion-select-sized store; against the same frames through parse_event,
// RawStore::apply and derive_state called directly. Prints the rates, the
// CPU per event, the latencies and how the two compare.
//
// The pipeline's CPU is counted twice: on the threads of the runtime that
// runs it (the serial thread of the event socket, the supervisor and the main
// loop, and the two workers and the blocking thread, idle once connected
// unless work leaks onto them), and for the whole process, which adds the
// fake client's own TLS writes and the observer that waits for each State. The direct path's is the benchmark thread's, and
// the whole process's too.
#include <benchmark/benchmark.h>

#include <algorithm>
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
#include "thread_usage.hpp"
#include "support/fake_lcu.hpp"
#include "support/fake_league_state.hpp"
#include "support/league_fixtures.hpp"

namespace {

namespace asio = boost::asio;
namespace league = tarn::testing::league;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kBatch = 200;
using tarn::bench::session_frame;

using tarn::bench::Usage;

struct Measured {
  std::vector<double> latencies_us;
  // The threads that do the work, and the whole process.
  Usage working;
  Usage process;
  int events = 0;

  double per_event(double total) const { return events ? total / events : 0; }
  double working_us_per_event() const { return per_event(working.cpu_seconds * 1e6); }
  double process_us_per_event() const { return per_event(process.cpu_seconds * 1e6); }
  double percentile(double p) { return tarn::bench::percentile(latencies_us, p); }
};

Measured pipeline_measured;
Measured direct_measured;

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
    runtime_threads = tarn::bench::threads_started(threads_before_runtime, tarn::bench::thread_ids());
    handle.emplace(tarn::core::start_core(runtime, std::move(options)));
    observer_thread = std::thread([this] { observer.run(); });
    connected = wait_for([](const tarn::core::State& s) { return s.champ_select.has_value(); }, 10s);
    if (connected) warm_up();
  }
  ~Pipeline() {
    handle.reset();
    work.reset();
    observer_thread.join();
  }

  // Pushes one event and waits for the State that shows it.
  bool deliver(std::string frame, int left) {
    lcu.push_text(std::move(frame));
    return wait_for([left](const tarn::core::State& s) {
      return s.champ_select && s.champ_select->time_left_ms == static_cast<std::uint64_t>(left);
    });
  }

  // The work that follows a connection (the first chat fetch on the chat
  // tick, the name lookups, the playable champions) is done before anything
  // is measured: events for a second, with time for every tick to come.
  void warm_up() {
    const auto until = Clock::now() + 1s;
    while (Clock::now() < until) {
      const int left = ++next_left;
      if (!deliver(session_frame(left), left)) return;
    }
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
  std::vector<pid_t> threads_before_runtime = tarn::bench::thread_ids();
  tarn::Runtime runtime{2, 1};
  std::vector<pid_t> runtime_threads;
  asio::io_context observer;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work{observer.get_executor()};
  std::thread observer_thread;
  std::optional<tarn::core::CoreHandle> handle;
  bool connected = false;
  int next_left = 30000;
};

void BM_SocketToState(benchmark::State& bench) {
  static Pipeline pipeline;
  if (!pipeline.connected) {
    bench.SkipWithError("the core did not mirror the fake client");
    return;
  }
  for (auto _ : bench) {
    // Frames are built before the clock starts, as the direct run's are.
    bench.PauseTiming();
    std::vector<std::string> frames;
    for (int i = 1; i <= kBatch; ++i) frames.push_back(session_frame(pipeline.next_left + i));
    bench.ResumeTiming();
    const Usage working_before = tarn::bench::threads_usage(pipeline.runtime_threads);
    const Usage process_before = tarn::bench::process_usage();
    for (int i = 0; i < kBatch; ++i) {
      const int left = ++pipeline.next_left;
      const auto pushed = Clock::now();
      if (!pipeline.deliver(std::move(frames[static_cast<std::size_t>(i)]), left)) {
        bench.SkipWithError("an event never reached the State");
        return;
      }
      pipeline_measured.latencies_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - pushed).count());
    }
    pipeline_measured.process += tarn::bench::process_usage() - process_before;
    pipeline_measured.working += tarn::bench::threads_usage(pipeline.runtime_threads) - working_before;
    pipeline_measured.events += kBatch;
  }
  bench.SetItemsProcessed(bench.iterations() * kBatch);
}
BENCHMARK(BM_SocketToState)->UseRealTime()->MinTime(2.0)->Unit(benchmark::kMillisecond);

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
    const Usage working_before = tarn::bench::calling_thread_usage();
    const Usage process_before = tarn::bench::process_usage();
    for (const auto& frame : frames) {
      const auto started = Clock::now();
      auto payload = tarn::lcu::parse_event(frame);
      if (!payload || !raw.apply(*payload)) bench.SkipWithError("the frame does not apply");
      tarn::core::State next = tarn::core::derive_state(raw, side);
      if (!(next == published)) published = std::move(next);
      direct_measured.latencies_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - started).count());
    }
    direct_measured.process += tarn::bench::process_usage() - process_before;
    direct_measured.working += tarn::bench::calling_thread_usage() - working_before;
    direct_measured.events += kBatch;
  }
  bench.SetItemsProcessed(bench.iterations() * kBatch);
}
BENCHMARK(BM_ParseApplyDerive)->UseRealTime()->MinTime(2.0)->Unit(benchmark::kMillisecond);

void print_ratio(const char* what, double pipeline, double direct) {
  if (direct > 0) std::printf("%s, pipeline / direct: %.2f\n", what, pipeline / direct);
}

void print_comparison(const tarn::bench::RatioReporter& reporter) {
  const auto pipeline = reporter.time_of("BM_SocketToState");
  const auto direct = reporter.time_of("BM_ParseApplyDerive");
  if (!pipeline || !direct) return;
  Measured& p = pipeline_measured;
  Measured& d = direct_measured;
  std::printf("socket to State: %.0f events/s, latency p50 %.1f us, p99 %.1f us\n", kBatch / (*pipeline / 1e3),
              p.percentile(0.5), p.percentile(0.99));
  std::printf("  CPU per event: runtime threads %.1f us, process %.1f us\n", p.working_us_per_event(),
              p.process_us_per_event());
  std::printf("  context switches per event: runtime threads %.2f voluntary, %.2f involuntary; "
              "process %.2f, %.2f\n",
              p.per_event(static_cast<double>(p.working.voluntary_switches)),
              p.per_event(static_cast<double>(p.working.involuntary_switches)),
              p.per_event(static_cast<double>(p.process.voluntary_switches)),
              p.per_event(static_cast<double>(p.process.involuntary_switches)));
  std::printf("parse + apply + derive: %.0f events/s, latency p50 %.1f us, p99 %.1f us\n", kBatch / (*direct / 1e3),
              d.percentile(0.5), d.percentile(0.99));
  std::printf("  CPU per event: benchmark thread %.1f us, process %.1f us\n", d.working_us_per_event(),
              d.process_us_per_event());
  print_ratio("CPU per event of the working threads", p.working_us_per_event(), d.working_us_per_event());
  print_ratio("CPU per event of the process", p.process_us_per_event(), d.process_us_per_event());
}

}  // namespace

int main(int argc, char** argv) { return tarn::bench::run_and_compare(argc, argv, print_comparison); }
