// League client events from the fake client's socket to the new State on the
// core's watch, through the real supervisor and main loop, with a
// champion-select-sized store; against the same frames through parse_event,
// RawStore::apply and derive_state called directly, and against a minimal
// Beast TLS WebSocket reader that does the same on the same kind of socket
// (so pays the socket, TLS and WebSocket framing too). Prints the rates, the
// CPU per event, the latencies and how they compare.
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

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "common/json.hpp"
#include "common/runtime.hpp"
#include "core/engine/core.hpp"
#include "core/engine/handle.hpp"
#include "core/raw/raw_store.hpp"
#include "core/view/derive.hpp"
#include "lcu/client.hpp"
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
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
namespace league = tarn::testing::league;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using namespace asio::experimental::awaitable_operators;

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
  std::vector<double> reader_ratios;
  Measured pipeline;
  Measured direct;
  Measured reader;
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

  // Whether the published State comes to satisfy `wanted` within `limit`.
  // The wait owns everything it reads and ends at the limit by itself, so
  // it never outlives the call. It is a lambda that co_spawn keeps, as the
  // engine harness's wait is: g++ 12 -O3 built a coroutine function taking
  // the receiver and the test as parameters with the frame's header 8 bytes
  // from where its body looked for it, so the body ran on garbage (a crash,
  // or a State that never seemed to arrive).
  template <class Wanted>
  bool wait_for(Wanted wanted, std::chrono::milliseconds limit = 5s) {
    auto waiting = [receiver = handle->state, wanted = std::move(wanted), limit]() mutable -> asio::awaitable<bool> {
      asio::steady_timer timer(co_await asio::this_coro::executor, limit);
      for (;;) {
        if (wanted(*receiver.borrow_and_update())) co_return true;
        auto changed_or_late = receiver.changed() || timer.async_wait(asio::use_awaitable);
        auto first = co_await std::move(changed_or_late);
        if (first.index() == 1 || !std::get<0>(first)) co_return false;
      }
    };
    return asio::co_spawn(observer, std::move(waiting), asio::use_future).get();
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
      if (!take(frame)) return false;
      measured.latencies_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - started).count());
    }
    measured.process += tarn::bench::process_usage() - process_before;
    measured.working += tarn::bench::calling_thread_usage() - working_before;
    measured.events += kBatch;
    return true;
  }

  // One frame through parse, apply and derive; false when it does not apply.
  bool take(std::string_view frame) {
    auto payload = tarn::lcu::parse_event(frame);
    if (!payload || !raw.apply(*payload)) return false;
    tarn::core::State next = tarn::core::derive_state(raw, side);
    if (!(next == published)) published = std::move(next);
    return true;
  }

  tarn::core::RawStore raw;
  tarn::core::SideData side;
  tarn::core::State published;
};

// The reference reader: a minimal Beast TLS WebSocket client on a thread of
// its own, connected to a second fake client that sends the same frames the
// same way. Each message goes through the direct path's parse, apply and
// derive, and its timer is handed to the benchmark thread, which waits for
// it as the pipeline's observer waits for the core's State.
class TlsReader {
 public:
  explicit TlsReader(std::size_t fragment_bytes) : lcu(Pipeline::fake_options(fragment_bytes)) {
    tls.set_verify_mode(asio::ssl::verify_none);  // the fake's own certificate; not what is measured
    thread = std::thread([this] {
      thread_id = static_cast<pid_t>(::syscall(SYS_gettid));
      io.run();
    });
    auto started = asio::co_spawn(io, read_events(), asio::use_future);
    connected = lcu.wait_for_event_client(10s);
    reading = std::move(started);
  }
  ~TlsReader() {
    lcu.stop();
    work.reset();
    thread.join();
  }
  TlsReader(const TlsReader&) = delete;
  TlsReader& operator=(const TlsReader&) = delete;

  // Like Pipeline::run_batch (frames made from next_left on), on the
  // reader's thread's CPU.
  bool run_batch(std::vector<std::string> frames, Measured& measured) {
    const Usage working_before = tarn::bench::thread_usage(thread_id);
    const Usage process_before = tarn::bench::process_usage();
    for (auto& frame : frames) {
      const auto pushed = Clock::now();
      const auto left = static_cast<std::uint64_t>(next_left + 1);
      lcu.push_text(std::move(frame));
      std::unique_lock lock(mutex);
      if (!shown.wait_for(lock, 5s, [&] { return failed || latest_left == left; }) || failed) return false;
      lock.unlock();
      ++next_left;
      measured.latencies_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - pushed).count());
    }
    measured.process += tarn::bench::process_usage() - process_before;
    measured.working += tarn::bench::thread_usage(thread_id) - working_before;
    measured.events += kBatch;
    return true;
  }

  // The timer the next batch's frames count on from.
  int next_left = 40000;
  bool connected = false;

 private:
  using TlsWebSocket = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

  asio::awaitable<void> read_events() {
    try {
      TlsWebSocket ws(co_await asio::this_coro::executor, tls);
      const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), lcu.port());
      co_await beast::get_lowest_layer(ws).async_connect(endpoint, asio::use_awaitable);
      co_await ws.next_layer().async_handshake(asio::ssl::stream_base::client, asio::use_awaitable);
      const std::string authorization = tarn::lcu::basic_auth_header(lcu.credentials());
      ws.set_option(websocket::stream_base::decorator(
          [authorization](websocket::request_type& request) { request.set(beast::http::field::authorization, authorization); }));
      co_await ws.async_handshake("127.0.0.1:" + std::to_string(lcu.port()), "/", asio::use_awaitable);
      beast::flat_buffer buffer;
      for (;;) {
        co_await ws.async_read(buffer, asio::use_awaitable);
        const auto data = buffer.cdata();
        const bool taken = direct.take(std::string_view(static_cast<const char*>(data.data()), data.size()));
        buffer.consume(buffer.size());
        const std::lock_guard lock(mutex);
        if (!taken) failed = true;
        if (direct.published.champ_select) latest_left = direct.published.champ_select->time_left_ms;
        shown.notify_one();
      }
    } catch (const std::exception&) {
      const std::lock_guard lock(mutex);
      failed = true;
      shown.notify_one();
    }
  }

  tarn::testing::FakeLcu lcu;
  Direct direct;
  asio::io_context io{1};
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work{io.get_executor()};
  asio::ssl::context tls{asio::ssl::context::tls_client};
  std::thread thread;
  std::atomic<pid_t> thread_id = 0;
  std::future<void> reading;
  std::mutex mutex;
  std::condition_variable shown;
  std::uint64_t latest_left = 0;
  bool failed = false;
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

// One per fragment size, kept from the first benchmark that asks to the end.
TlsReader& tls_reader(std::size_t fragment_bytes) {
  static std::map<std::size_t, std::unique_ptr<TlsReader>> readers;
  auto& reader = readers[fragment_bytes];
  if (!reader) reader = std::make_unique<TlsReader>(fragment_bytes);
  return *reader;
}

// A batch of each, one after the other, per iteration: the pipeline, the
// direct path and the TLS reader.
void BM_Alternating(benchmark::State& bench, std::size_t fragment_bytes) {
  Pipeline& core = pipeline(fragment_bytes);
  TlsReader& reader = tls_reader(fragment_bytes);
  Alternating& run = alternating_runs[fragment_bytes];
  if (!core.connected || !reader.connected) {
    bench.SkipWithError("the core or the reader did not reach the fake client");
    return;
  }
  Direct direct;
  for (auto _ : bench) {
    // The pipeline and the direct path take the same frames, so both must
    // end on the same State.
    bench.PauseTiming();
    int left = core.next_left;
    auto pipeline_frames = next_frames(left);
    const auto direct_frames = pipeline_frames;
    int reader_left = reader.next_left;
    auto reader_frames = next_frames(reader_left);
    bench.ResumeTiming();
    Measured pipeline_batch;
    Measured direct_batch;
    Measured reader_batch;
    if (!core.run_batch(std::move(pipeline_frames), pipeline_batch) || !direct.run_batch(direct_frames, direct_batch) ||
        !reader.run_batch(std::move(reader_frames), reader_batch)) {
      bench.SkipWithError("an event was lost");
      return;
    }
    if (!(*core.handle->state.borrow() == direct.published)) {
      bench.SkipWithError("the direct path derives another State than the core");
      return;
    }
    run.ratios.push_back(pipeline_batch.working_us_per_event() / direct_batch.working_us_per_event());
    run.reader_ratios.push_back(pipeline_batch.working_us_per_event() / reader_batch.working_us_per_event());
    run.pipeline.working += pipeline_batch.working;
    run.pipeline.events += pipeline_batch.events;
    run.direct.working += direct_batch.working;
    run.direct.events += direct_batch.events;
    run.reader.working += reader_batch.working;
    run.reader.events += reader_batch.events;
    run.reader.latencies_us.insert(run.reader.latencies_us.end(), reader_batch.latencies_us.begin(),
                                   reader_batch.latencies_us.end());
    run.pipeline.latencies_us.insert(run.pipeline.latencies_us.end(), pipeline_batch.latencies_us.begin(),
                                     pipeline_batch.latencies_us.end());
  }
  bench.SetItemsProcessed(bench.iterations() * kBatch * 3);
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
    std::printf("alternating batches, %s (%zu triples): CPU per event pipeline threads %.1f us, direct %.1f us, "
                "TLS WebSocket reader thread %.1f us\n",
                framing.c_str(), run.ratios.size(), run.pipeline.working_us_per_event(),
                run.direct.working_us_per_event(), run.reader.working_us_per_event());
    std::printf("  pipeline / direct: median of the ratios %.2f (lowest %.2f, highest %.2f)\n",
                tarn::bench::percentile(run.ratios, 0.5), tarn::bench::percentile(run.ratios, 0.0),
                tarn::bench::percentile(run.ratios, 1.0));
    std::printf("  pipeline / TLS reader: median of the ratios %.2f (lowest %.2f, highest %.2f); latency p50 "
                "%.1f us vs %.1f us, p99 %.1f us vs %.1f us\n",
                tarn::bench::percentile(run.reader_ratios, 0.5), tarn::bench::percentile(run.reader_ratios, 0.0),
                tarn::bench::percentile(run.reader_ratios, 1.0), run.pipeline.percentile(0.5),
                run.reader.percentile(0.5), run.pipeline.percentile(0.99), run.reader.percentile(0.99));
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
