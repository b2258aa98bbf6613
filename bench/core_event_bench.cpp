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
// fake client's own TLS writes and the observer that waits for each State.
// The direct path's is the benchmark thread's, and the whole process's too.
//
// A shared machine runs the same code faster or slower by a quarter from one
// minute to the next, so the ratio comes from runs that alternate batches of
// the two, each pair measured within the same second; they print the median
// of the pairs' ratios. The fake client sends each event as one frame, as
// WebSocket servers commonly do; the second alternating run has it split
// every event into 4 KiB continuation frames instead, which costs the
// pipeline a read and a TLS record per fragment.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <memory>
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
#include "core/engine/core.hpp"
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

// Per-event CPU of the pipeline's threads and of the direct path, from
// batches run one right after the other.
struct Alternating {
  std::vector<double> ratios;
  Measured pipeline;
  Measured direct;
};
// By the size of the fake's fragments (0: whole frames).
std::map<std::size_t, Alternating> alternating_runs;

// The fake client in champion select, the core connected to it, and an
// observer thread that waits for each new State.
struct Pipeline {
  explicit Pipeline(std::size_t fragment_bytes) : lcu(fake_options(fragment_bytes)) {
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

  // One batch of events, each awaited before the next; false when one never
  // showed.
  bool run_batch(std::vector<std::string> frames, Measured& measured) {
    const Usage working_before = tarn::bench::threads_usage(runtime_threads);
    const Usage process_before = tarn::bench::process_usage();
    int left = next_left;
    for (auto& frame : frames) {
      ++left;
      const auto pushed = Clock::now();
      if (!deliver(std::move(frame), left)) return false;
      next_left = left;
      measured.latencies_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - pushed).count());
    }
    measured.process += tarn::bench::process_usage() - process_before;
    measured.working += tarn::bench::threads_usage(runtime_threads) - working_before;
    measured.events += kBatch;
    return true;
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

  static tarn::testing::FakeLcuOptions fake_options(std::size_t fragment_bytes) {
    tarn::testing::FakeLcuOptions options;
    options.event_fragment_bytes = fragment_bytes;
    return options;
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

// One per fragment size, kept from the first benchmark that asks to the end.
Pipeline& pipeline(std::size_t fragment_bytes = 0) {
  static std::map<std::size_t, std::unique_ptr<Pipeline>> pipelines;
  auto& pipeline = pipelines[fragment_bytes];
  if (!pipeline) pipeline = std::make_unique<Pipeline>(fragment_bytes);
  return *pipeline;
}

// Reads a fixture as the core reads the League client's answer.
template <class T>
T read_as(const tarn::json::Value& value) {
  auto record = tarn::json::read<T>(value);
  if (!record) std::abort();
  return std::move(*record);
}

// The same store in champion select, the same chat, friends and playable
// champions beside it as the core has fetched, and the same session updates,
// through parse_event, RawStore::apply and derive_state on the calling thread.
struct Direct {
  Direct() {
    raw.set("/lol-gameflow/v1/gameflow-phase", league::gameflow_phase("ChampSelect"));
    raw.set("/lol-game-queues/v1/queues", league::game_queues());
    raw.set("/lol-lobby/v2/lobby", league::flex_lobby());
    raw.set("/lol-lobby/v2/received-invitations", league::received_invitations());
    raw.set("/lol-perks/v1/pages", league::rune_pages());
    raw.set("/lol-perks/v1/currentpage", league::current_rune_page());
    raw.set("/lol-champ-select/v1/skin-carousel-skins", league::skin_carousel());
    side.connection = tarn::core::ConnectionInfo{"en_GB", "EUW", "14.12.593.6924"};
    namespace core = tarn::core;
    side.chat.session_state = read_as<core::RawChatSession>(league::chat_session()).session_state;
    side.chat.room_id = core::lobby_conversation(read_as<std::vector<core::RawConversation>>(league::conversations()),
                                                 core::lobby_chat_room_id(raw).value_or(""));
    side.chat.messages = read_as<std::vector<core::RawMessage>>(league::lobby_messages(3));
    side.chat.friends = read_as<std::vector<core::RawFriend>>(league::friends(4));
    side.playable = core::playable_ids(read_as<std::vector<core::RawOwnedChampion>>(league::champions_for_queue()));
  }

  // False when a frame does not apply.
  bool run_batch(const std::vector<std::string>& frames, Measured& measured) {
    const Usage working_before = tarn::bench::calling_thread_usage();
    const Usage process_before = tarn::bench::process_usage();
    for (const auto& frame : frames) {
      const auto started = Clock::now();
      auto payload = tarn::lcu::parse_event(frame);
      if (!payload || !raw.apply(*payload)) return false;
      tarn::core::State next = tarn::core::derive_state(raw, side);
      if (!(next == published)) published = std::move(next);
      measured.latencies_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - started).count());
    }
    measured.process += tarn::bench::process_usage() - process_before;
    measured.working += tarn::bench::calling_thread_usage() - working_before;
    measured.events += kBatch;
    return true;
  }

  tarn::core::RawStore raw;
  tarn::core::SideData side;
  tarn::core::State published;
};

// The next batch of session updates, with timers counting on from `left`.
std::vector<std::string> next_frames(int& left) {
  std::vector<std::string> frames;
  for (int i = 0; i < kBatch; ++i) frames.push_back(session_frame(++left));
  return frames;
}

void BM_SocketToState(benchmark::State& bench) {
  Pipeline& core = pipeline();
  if (!core.connected) {
    bench.SkipWithError("the core did not mirror the fake client");
    return;
  }
  for (auto _ : bench) {
    // Frames are built before the clock starts, as the direct run's are.
    bench.PauseTiming();
    int left = core.next_left;
    auto frames = next_frames(left);
    bench.ResumeTiming();
    if (!core.run_batch(std::move(frames), pipeline_measured)) {
      bench.SkipWithError("an event never reached the State");
      return;
    }
  }
  bench.SetItemsProcessed(bench.iterations() * kBatch);
}
BENCHMARK(BM_SocketToState)->UseRealTime()->MinTime(2.0)->Unit(benchmark::kMillisecond);

void BM_ParseApplyDerive(benchmark::State& bench) {
  Direct direct;
  int left = 20000;
  for (auto _ : bench) {
    bench.PauseTiming();
    const auto frames = next_frames(left);
    bench.ResumeTiming();
    if (!direct.run_batch(frames, direct_measured)) {
      bench.SkipWithError("the frame does not apply");
      return;
    }
  }
  bench.SetItemsProcessed(bench.iterations() * kBatch);
}
BENCHMARK(BM_ParseApplyDerive)->UseRealTime()->MinTime(2.0)->Unit(benchmark::kMillisecond);

// A batch of each, one after the other, per iteration.
void BM_Alternating(benchmark::State& bench, std::size_t fragment_bytes) {
  Pipeline& core = pipeline(fragment_bytes);
  Alternating& run = alternating_runs[fragment_bytes];
  if (!core.connected) {
    bench.SkipWithError("the core did not mirror the fake client");
    return;
  }
  Direct direct;
  for (auto _ : bench) {
    // Both take the same frames, so both must end on the same State.
    bench.PauseTiming();
    int left = core.next_left;
    auto pipeline_frames = next_frames(left);
    const auto direct_frames = pipeline_frames;
    bench.ResumeTiming();
    Measured pipeline_batch;
    Measured direct_batch;
    if (!core.run_batch(std::move(pipeline_frames), pipeline_batch) || !direct.run_batch(direct_frames, direct_batch)) {
      bench.SkipWithError("an event was lost");
      return;
    }
    if (!(*core.handle->state.borrow() == direct.published)) {
      bench.SkipWithError("the direct path derives another State than the core");
      return;
    }
    run.ratios.push_back(pipeline_batch.working_us_per_event() / direct_batch.working_us_per_event());
    run.pipeline.working += pipeline_batch.working;
    run.pipeline.events += pipeline_batch.events;
    run.direct.working += direct_batch.working;
    run.direct.events += direct_batch.events;
  }
  bench.SetItemsProcessed(bench.iterations() * kBatch * 2);
}
BENCHMARK_CAPTURE(BM_Alternating, whole_frames, 0)->UseRealTime()->MinTime(6.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Alternating, fragments_4k, 4096)->UseRealTime()->MinTime(6.0)->Unit(benchmark::kMillisecond);

void print_ratio(const char* what, double pipeline, double direct) {
  if (direct > 0) std::printf("%s, pipeline / direct: %.2f\n", what, pipeline / direct);
}

void print_alternating() {
  for (auto& [fragment_bytes, run] : alternating_runs) {
    if (run.ratios.empty()) continue;
    const std::string framing =
        fragment_bytes ? "events in " + std::to_string(fragment_bytes) + "-byte fragments" : "events in whole frames";
    std::printf("alternating batches, %s (%zu pairs): CPU per event pipeline threads %.1f us, direct %.1f us; "
                "median of the pairs' ratios %.2f (lowest %.2f, highest %.2f)\n",
                framing.c_str(), run.ratios.size(), run.pipeline.working_us_per_event(),
                run.direct.working_us_per_event(), tarn::bench::percentile(run.ratios, 0.5),
                tarn::bench::percentile(run.ratios, 0.0), tarn::bench::percentile(run.ratios, 1.0));
  }
}

void print_separate_runs(const tarn::bench::RatioReporter& reporter) {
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

void print_comparison(const tarn::bench::RatioReporter& reporter) {
  print_separate_runs(reporter);
  print_alternating();
}

}  // namespace

int main(int argc, char** argv) { return tarn::bench::run_and_compare(argc, argv, print_comparison); }
