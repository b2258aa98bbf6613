// League client events from the fake client's socket to the receiver of the
// supervisor's channel, against the same frames through parse_event alone.
// Prints both rates and how they compare.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "common/json.hpp"
#include "common/runtime.hpp"
#include "core/raw/tracked_paths.hpp"
#include "lcu/event_frames.hpp"
#include "lcu/supervisor.hpp"
#include "ratio_reporter.hpp"
#include "support/fake_lcu.hpp"

namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// Both benchmarks handle this many frames per iteration, so their iteration times compare directly
// and print_ratio can turn either one into a rate.
constexpr int kBatch = 256;

// A lobby update of about a kilobyte, as the client sends them.
const std::string& lobby_frame() {
  // Built on the first call; later calls only hand back the same string, so both benchmarks work
  // on identical bytes.
  static const std::string frame = [] {
    tarn::json::Value members = tarn::json::Value::array();
    for (int i = 0; i < 5; ++i) {
      members.push_back({{"summonerId", 2345678900 + i},
                         {"puuid", "0b6f8c2e-3d1a-5f7e-9a4b-00000000000" + std::to_string(i)},
                         {"gameName", "Player" + std::to_string(i)},
                         {"tagLine", "EUW"},
                         {"isLeader", i == 0},
                         {"ready", true},
                         {"firstPositionPreference", "MIDDLE"},
                         {"secondPositionPreference", "TOP"}});
    }
    const tarn::json::Value lobby = {{"canStartActivity", true},
                                     {"gameConfig", {{"queueId", 420}, {"mapId", 11}, {"gameMode", "CLASSIC"}}},
                                     {"members", members},
                                     {"multiUserChatId", "0b6f8c2e-3d1a-5f7e-9a4b-lobby"},
                                     {"partyType", "open"}};
    const tarn::json::Value payload = {{"uri", "/lol-lobby/v2/lobby"}, {"eventType", "Update"}, {"data", lobby}};
    // The payload goes in as the last element of a JSON array, giving [8,"OnJsonApiEvent",{...}].
    return R"([8,"OnJsonApiEvent",)" + tarn::json::dump(payload) + "]";
  }();
  return frame;
}

// The fake client, a supervisor connected to it, and the supervisor's receiver.
struct Connection {
  // The supervisor's config carries no address or token. Both go into the environment, and the
  // phase answer is registered, before the supervisor is spawned.
  Connection() {
    ::setenv("TARN_LCU_URL", lcu.base_url().c_str(), 1);
    ::setenv("TARN_LCU_TOKEN", lcu.credentials().token.c_str(), 1);
    lcu.answer("GET", "/lol-gameflow/v1/gameflow-phase", tarn::testing::respond(200, R"("Lobby")"));
    tarn::lcu::SupervisorConfig config;
    config.uris.assign(tarn::core::TRACKED_PATHS.begin(), tarn::core::TRACKED_PATHS.end());
    config.prefixes = {"/lol-chat/v1/"};
    config.client_options = tarn::lcu::ClientOptions{lcu.root_pem(), 10s};
    events.emplace(tarn::lcu::spawn_supervisor(runtime.executor(), runtime.blocking_executor(), std::move(config)));
    // Blocks until the first event arrives, which serves as the sign of a working connection.
    // Taking it here also keeps it out of the first batch's count.
    connected = receive(1) == 1;
  }

  // Receives `count` events; gives how many arrived before the channel ended.
  int receive(int count) {
    // The coroutine uses the captures stored in this lambda object, so the object has to outlive
    // it; the blocking get() below ensures that.
    auto task = [this, count]() -> asio::awaitable<int> {
      int received = 0;
      while (received < count) {
        auto event = co_await events->receive();
        // An empty result means the channel has ended, and the caller sees a count below the one
        // it asked for.
        if (!event) break;
        ++received;
      }
      co_return received;
    };
    return asio::co_spawn(runtime.executor(), task(), asio::use_future).get();
  }

  // Members are destroyed in reverse order: the receiver goes first, then the runtime, and the
  // fake client last.
  tarn::testing::FakeLcu lcu;
  tarn::Runtime runtime{2, 1};
  std::optional<tarn::lcu::LcuEventReceiver> events;
  bool connected = false;
};

void BM_SocketToChannel(benchmark::State& state) {
  // Static because the library may call this function several times while it settles on an
  // iteration count; connecting happens once, outside the timed loop.
  static Connection connection;
  if (!connection.connected) {
    state.SkipWithError("the supervisor did not connect to the fake client");
    return;
  }
  for (auto _ : state) {
    // The whole batch is pushed before this thread starts to receive, so up to 256 events can be
    // waiting along the way.
    for (int i = 0; i < kBatch; ++i) connection.lcu.push_text(lobby_frame());
    if (connection.receive(kBatch) != kBatch) state.SkipWithError("events were lost");
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
// The work runs largely on other threads, so wall time is measured rather than this thread's CPU
// time.
BENCHMARK(BM_SocketToChannel)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ParseEvent(benchmark::State& state) {
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      auto payload = tarn::lcu::parse_event(lobby_frame());
      if (!payload) state.SkipWithError("the frame does not parse");
      // Keeps the compiler from dropping a parse whose result is otherwise unused.
      benchmark::DoNotOptimize(payload);
    }
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_ParseEvent)->UseRealTime()->Unit(benchmark::kMillisecond);

void print_ratio(const tarn::bench::RatioReporter& reporter) {
  const auto socket = reporter.time_of("BM_SocketToChannel");
  const auto parse = reporter.time_of("BM_ParseEvent");
  // A benchmark filter can leave one side without a time, and then there is nothing to compare.
  if (!socket || !parse) return;
  // Times are in milliseconds per batch: 4 ms gives 256 / 0.004 = 64000 events/s. If parsing takes
  // 2 ms, its rate is 128000 and the printed ratio 2.00, so a higher ratio means more cost beyond
  // parsing.
  const double socket_rate = kBatch / (*socket / 1e3);
  const double parse_rate = kBatch / (*parse / 1e3);
  std::printf("frame: %zu bytes; socket to channel %.0f events/s, parse_event alone %.0f events/s; ratio %.2f\n",
              lobby_frame().size(), socket_rate, parse_rate, parse_rate / socket_rate);
}

}  // namespace

int main(int argc, char** argv) { return tarn::bench::run_and_compare(argc, argv, print_ratio); }
