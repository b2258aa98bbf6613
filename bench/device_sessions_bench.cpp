// 100 paired devices holding sessions with the real device server on
// loopback, fed by the real core against the fake League client: each round
// pushes one champion-select event to the fake and lasts until every device
// has decrypted the state message of the changed slice. Against it, a plain
// Beast WebSocket server broadcasting the same message bytes, unencrypted, to
// 100 plain WebSocket clients. Prints the latency per delivery (p50, p99),
// the process CPU per delivered slice, and how the two compare.
//
// Both sides run in this one process, so their CPU is the whole process's;
// the output says what each side's includes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "champ_select_events.hpp"
#include "heap_count.hpp"
#include "crypto/noise_channel.hpp"
#include "crypto/primitives.hpp"
#include "io_threads.hpp"
#include "latency_record.hpp"
#include "ratio_reporter.hpp"
#include "round_board.hpp"
#include "server/protocol/server_msg.hpp"
#include "server/protocol/state_diff.hpp"
#include "server/server.hpp"
#include "support/engine_harness.hpp"
#include "support/temp_directory.hpp"
#include "support/test_device.hpp"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;
using tarn::bench::IoThreads;
using tarn::bench::RoundBoard;
using WebSocket = websocket::stream<beast::tcp_stream>;
using tarn::bench::HeapSide;

// Client threads count their heap apart from the servers'.
void client_thread_start() { tarn::bench::set_heap_side(HeapSide::Client); }

// The driving thread's own bookkeeping (the rounds' events, the latency
// samples, the copies of what the first device decrypted) is no server's
// memory: while a benchmark runs it counts with the clients.
class DriverCountsAsClient {
 public:
  DriverCountsAsClient() { tarn::bench::set_heap_side(HeapSide::Client); }
  ~DriverCountsAsClient() { tarn::bench::set_heap_side(HeapSide::Server); }
  DriverCountsAsClient(const DriverCountsAsClient&) = delete;
  DriverCountsAsClient& operator=(const DriverCountsAsClient&) = delete;
};

constexpr std::size_t kDevices = 100;
constexpr int kRounds = 300;
constexpr int kFirstTimer = 30001;
// The device server runs two workers; the plain server gets as many threads,
// and both sides' clients share the same number.
constexpr std::size_t kServerThreads = 2;
constexpr std::size_t kClientThreads = 2;
// The hello and the 13 slices of a session's greeting.
constexpr int kGreetingMessages = 14;

tarn::bench::LatencyRecord device_measured;
tarn::bench::LatencyRecord plain_measured;
// Server-side heap bytes per connection, held after the rounds.
double device_heap_each = 0;
double plain_heap_each = 0;
std::vector<std::string> device_messages;  // what the first device decrypted, per round
std::vector<std::string> plain_messages;   // what the plain server sent, per round

std::string_view as_text(const tarn::crypto::Bytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The real core against the fake League client in champion select, with the
// real program's polling periods.
struct ChampSelectCore {
  ChampSelectCore() {
    tarn::bench::load_champ_select(harness.league());
    harness.start([](tarn::core::CoreOptions& options) { options.timings = tarn::core::CoreTimings{}; });
    ready = harness.await_state([](const tarn::core::State& s) { return s.champ_select.has_value(); }, 10s)
                .has_value();
  }

  tarn::core::testing::EngineHarness harness;
  bool ready = false;
};

// The event of each round, built before any clock starts.
std::vector<std::string> session_frames() {
  std::vector<std::string> frames;
  for (int i = 0; i < kRounds; ++i) frames.push_back(tarn::bench::session_frame(kFirstTimer + i));
  return frames;
}

// The state message of the champion-select slice that a session sends after
// each round's event, taken from what the core publishes for it.
std::vector<std::string> champ_select_messages(ChampSelectCore& core) {
  std::vector<std::string> messages;
  for (int i = 0; i < kRounds; ++i) {
    const auto timer = static_cast<std::uint64_t>(kFirstTimer + i);
    core.harness.lcu().push_text(tarn::bench::session_frame(kFirstTimer + i));
    auto state = core.harness.await_state(
        [timer](const tarn::core::State& s) { return s.champ_select && s.champ_select->time_left_ms == timer; });
    if (!state) return {};
    for (tarn::server::StateSlice& slice : tarn::server::full_state(*state)) {
      if (slice.name() == "champ_select") messages.push_back(tarn::server::serialize_server_msg(
                                               tarn::server::StateMsg{std::move(slice)}));
    }
  }
  return messages;
}

// The devices' open connections, so that the driver can make every device
// leave before it stops the server.
class DeviceDepartures {
 public:
  explicit DeviceDepartures(std::size_t devices) : streams_(devices, nullptr) {}

  // Called by device `index` on its own thread while `ws` is open, and with
  // null when the device is done with it.
  void hold(std::size_t index, WebSocket* ws) {
    std::lock_guard lock(mutex_);
    streams_[index] = ws;
  }

  // Shuts each open connection down on its own thread, as a phone that goes
  // away does.
  void leave_all() {
    std::lock_guard lock(mutex_);
    for (std::size_t index = 0; index < streams_.size(); ++index) {
      if (!streams_[index]) continue;
      asio::post(streams_[index]->get_executor(), [this, index] {
        std::lock_guard held(mutex_);
        boost::system::error_code ignored;
        if (streams_[index]) streams_[index]->next_layer().socket().shutdown(tcp::socket::shutdown_both, ignored);
      });
    }
  }

 private:
  std::mutex mutex_;
  std::vector<WebSocket*> streams_;
};

// A WebSocket client connected to `target` on the loopback port, or none.
asio::awaitable<std::optional<WebSocket>> connect(std::uint16_t port, std::string target) {
  WebSocket ws(co_await asio::this_coro::executor);
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
  auto [connect_error] = co_await ws.next_layer().async_connect(endpoint, asio::as_tuple(asio::use_awaitable));
  if (connect_error) co_return std::nullopt;
  ws.next_layer().expires_never();
  ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
  const std::string host = "127.0.0.1:" + std::to_string(port);
  auto [handshake_error] = co_await ws.async_handshake(host, target, asio::as_tuple(asio::use_awaitable));
  if (handshake_error) co_return std::nullopt;
  co_return std::move(ws);
}

// The next whole WebSocket message, or none once the connection has ended.
asio::awaitable<std::optional<std::string>> read_message(WebSocket& ws, beast::flat_buffer& buffer) {
  buffer.clear();
  auto [error, size] = co_await ws.async_read(buffer, asio::as_tuple(asio::use_awaitable));
  if (error) co_return std::nullopt;
  co_return beast::buffers_to_string(buffer.data());
}

// A paired device: opens its session, reads the greeting, then decrypts
// every message and shows it to the board until the server closes.
asio::awaitable<void> run_device(std::uint16_t port, tarn::crypto::KeyPair key, tarn::crypto::PublicKey desktop_key,
                                 RoundBoard& board, DeviceDepartures& departures, std::size_t index) {
  try {
    auto connected = co_await connect(port, "/ws");
    if (!connected) {
      board.fail("a device could not open /ws");
      co_return;
    }
    WebSocket& ws = *connected;
    departures.hold(index, &ws);
    struct Release {
      DeviceDepartures& departures;
      std::size_t index;
      ~Release() { departures.hold(index, nullptr); }
    } release{departures, index};
    ws.binary(true);
    tarn::testing::DeviceSession handshake(key, desktop_key);
    co_await ws.async_write(asio::buffer(handshake.message1()), asio::use_awaitable);
    beast::flat_buffer buffer;
    auto message2 = co_await read_message(ws, buffer);
    if (!message2) {
      board.fail("a device got no IK message 2");
      co_return;
    }
    auto channel = handshake.read_message2(tarn::crypto::as_bytes(*message2));
    if (!channel) {
      board.fail("IK message 2 did not read: " + channel.error().to_string());
      co_return;
    }
    int greeted = 0;
    for (;;) {
      auto frame = co_await read_message(ws, buffer);
      if (!frame) break;
      auto message = channel->decrypt_frame(tarn::crypto::as_bytes(*frame));
      if (!message) {
        board.fail("a device could not decrypt a frame: " + message.error().to_string());
        co_return;
      }
      if (!*message) continue;
      if (greeted < kGreetingMessages) {
        if (++greeted == kGreetingMessages) board.ready();
        continue;
      }
      board.opened(index, as_text(**message));
    }
    if (greeted < kGreetingMessages) board.fail("a session ended before its greeting");
  } catch (const std::exception& e) {
    board.fail(std::string("a device failed: ") + e.what());
  }
}

// A plain WebSocket client: shows every message to the board as it comes.
asio::awaitable<void> run_plain_client(std::uint16_t port, RoundBoard& board, std::size_t index) {
  try {
    auto connected = co_await connect(port, "/");
    if (!connected) {
      board.fail("a plain client could not connect");
      co_return;
    }
    board.ready();
    beast::flat_buffer buffer;
    for (;;) {
      auto message = co_await read_message(*connected, buffer);
      if (!message) co_return;
      board.opened(index, *message);
    }
  } catch (const std::exception& e) {
    board.fail(std::string("a plain client failed: ") + e.what());
  }
}

// One connection of the plain server: messages queue on its thread and are
// written one after the other.
class PlainConnection : public std::enable_shared_from_this<PlainConnection> {
 public:
  explicit PlainConnection(tcp::socket socket) : ws_(std::move(socket)) {}

  WebSocket& ws() { return ws_; }

  // From any thread.
  void send(std::shared_ptr<const std::string> message) {
    asio::post(ws_.get_executor(), [self = shared_from_this(), message = std::move(message)]() mutable {
      self->queue_.push_back(std::move(message));
      if (!self->writing_) self->write_next();
    });
  }

 private:
  void write_next() {
    writing_ = true;
    ws_.async_write(asio::buffer(*queue_.front()), [self = shared_from_this()](beast::error_code error, std::size_t) {
      self->queue_.pop_front();
      if (error) return;  // the connection is over; nothing more is written
      if (self->queue_.empty()) {
        self->writing_ = false;
      } else {
        self->write_next();
      }
    });
  }

  WebSocket ws_;
  std::deque<std::shared_ptr<const std::string>> queue_;
  bool writing_ = false;
};

// A plain WebSocket server on 127.0.0.1 that accepts on its first thread and
// hands connections to its threads in turn, as the device server does.
class PlainBroadcaster {
 public:
  explicit PlainBroadcaster(IoThreads& threads) : threads_(threads) {
    tcp::acceptor acceptor(threads.next(), tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    port_ = acceptor.local_endpoint().port();
    auto executor = acceptor.get_executor();
    asio::co_spawn(executor, accept(std::move(acceptor)), asio::detached);
  }

  std::uint16_t port() const { return port_; }

  std::size_t connections() const {
    std::lock_guard lock(mutex_);
    return connections_.size();
  }

  void broadcast(const std::shared_ptr<const std::string>& message) {
    std::lock_guard lock(mutex_);
    for (const auto& connection : connections_) connection->send(message);
  }

 private:
  asio::awaitable<void> accept(tcp::acceptor acceptor) {
    for (;;) {
      auto [error, socket] = co_await acceptor.async_accept(threads_.next(), asio::as_tuple(asio::use_awaitable));
      if (error) co_return;
      auto connection = std::make_shared<PlainConnection>(std::move(socket));
      auto executor = connection->ws().get_executor();
      asio::co_spawn(executor, serve(std::move(connection)), asio::detached);
    }
  }

  // Accepts the upgrade, then keeps a read pending so that control frames
  // are answered, as any WebSocket server does.
  asio::awaitable<void> serve(std::shared_ptr<PlainConnection> connection) {
    auto [error] = co_await connection->ws().async_accept(asio::as_tuple(asio::use_awaitable));
    if (error) co_return;
    connection->ws().text(true);
    {
      std::lock_guard lock(mutex_);
      connections_.push_back(connection);
    }
    beast::flat_buffer buffer;
    for (;;) {
      auto message = co_await read_message(connection->ws(), buffer);
      if (!message) co_return;
    }
  }

  IoThreads& threads_;
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<PlainConnection>> connections_;
};

// Runs the rounds: `send(i)` emits round i's message after the board has
// started the round; each round waits until every receiver has it.
template <class Send>
bool run_rounds(benchmark::State& bench, RoundBoard& board, Send send, tarn::bench::LatencyRecord& measured) {
  int round = 0;
  const double cpu_before = tarn::bench::process_usage().cpu_seconds;
  for (auto _ : bench) {
    board.start_round(static_cast<std::uint64_t>(kFirstTimer + round));
    send(round);
    if (!board.wait_all(5s)) {
      bench.SkipWithError(board.failure().c_str());
      return false;
    }
    ++round;
  }
  measured = board.record(tarn::bench::process_usage().cpu_seconds - cpu_before);
  bench.SetItemsProcessed(static_cast<std::int64_t>(measured.count));
  return true;
}

void BM_DeviceSessions(benchmark::State& bench) {
  ChampSelectCore core;
  if (!core.ready) {
    bench.SkipWithError("the core did not mirror the fake client");
    return;
  }
  tarn::testing::TempDirectory dir("tarn-bench-");
  asio::thread_pool asset_pool(1);
  auto store = tarn::server::DeviceStore::open(dir.path() / "devices.json");
  if (!store) {
    bench.SkipWithError(store.error().message.c_str());
    return;
  }
  // The devices go straight into the store: pairing is not what is measured.
  std::vector<tarn::crypto::KeyPair> keys;
  for (std::size_t i = 0; i < kDevices; ++i) {
    keys.push_back(tarn::testing::new_device_key());
    if (!(*store)->add_device(keys.back().public_key, "Bench device " + std::to_string(i))) {
      bench.SkipWithError("a device could not be stored");
      return;
    }
  }
  const tarn::crypto::PublicKey desktop_key = (*store)->keypair().public_key;
  tarn::server::ServerConfig config;
  config.desktop_name = "Bench Desktop";
  config.port = 0;
  config.bind = asio::ip::make_address("127.0.0.1");
  // Every device connects from the loopback address.
  config.connection_limits.per_peer = kDevices;
  auto server = tarn::server::start_server(std::move(config), std::move(*store),
                                           tarn::server::make_core_link(core.harness.handle()),
                                           tarn::assets::AssetCache(tarn::assets::DiskCache(dir.path() / "assets",
                                                                                            asset_pool.get_executor())));
  if (!server) {
    bench.SkipWithError(server.error().message.c_str());
    return;
  }

  RoundBoard board(kDevices);
  DeviceDepartures departures(kDevices);
  IoThreads clients(kClientThreads, client_thread_start);
  const DriverCountsAsClient driver;
  const std::int64_t heap_before = tarn::bench::heap_in_use(HeapSide::Server);
  for (std::size_t i = 0; i < kDevices; ++i) {
    asio::co_spawn(clients.next(), run_device(server->port(), keys[i], desktop_key, board, departures, i),
                   asio::detached);
  }
  if (!board.wait_all(30s)) {
    bench.SkipWithError(board.failure().c_str());
  } else {
    std::vector<std::string> frames = session_frames();
    auto push = [&](int round) { core.harness.lcu().push_text(std::move(frames[static_cast<std::size_t>(round)])); };
    if (run_rounds(bench, board, push, device_measured)) device_messages = board.first_receiver_messages();
    device_heap_each =
        static_cast<double>(tarn::bench::heap_in_use(HeapSide::Server) - heap_before) / static_cast<double>(kDevices);
  }
  // Sessions end when their devices leave; stopping the server under live
  // sessions would leave them parked on the core's state watch, holding the
  // core link, so that the core could not end.
  departures.leave_all();
  for (int wait = 0; server->live_session_count() > 0 && wait < 1000; ++wait) std::this_thread::sleep_for(5ms);
  server->stop_server();
  clients.stop();
}
BENCHMARK(BM_DeviceSessions)->Iterations(kRounds)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_PlainWebSocket(benchmark::State& bench) {
  {
    ChampSelectCore core;
    if (core.ready) plain_messages = champ_select_messages(core);
  }
  if (plain_messages.size() != static_cast<std::size_t>(kRounds)) {
    bench.SkipWithError("the core did not publish the rounds' states");
    return;
  }
  std::vector<std::shared_ptr<const std::string>> messages;
  for (const std::string& message : plain_messages) messages.push_back(std::make_shared<const std::string>(message));

  IoThreads server_threads(kServerThreads);
  PlainBroadcaster broadcaster(server_threads);
  RoundBoard board(kDevices);
  IoThreads clients(kClientThreads, client_thread_start);
  const DriverCountsAsClient driver;
  const std::int64_t heap_before = tarn::bench::heap_in_use(HeapSide::Server);
  for (std::size_t i = 0; i < kDevices; ++i) {
    asio::co_spawn(clients.next(), run_plain_client(broadcaster.port(), board, i), asio::detached);
  }
  const bool connected = board.wait_all(30s);
  for (int wait = 0; connected && broadcaster.connections() < kDevices && wait < 1000; ++wait) {
    std::this_thread::sleep_for(5ms);
  }
  if (!connected || broadcaster.connections() < kDevices) {
    bench.SkipWithError("the plain clients did not all connect");
  } else {
    auto broadcast = [&](int round) { broadcaster.broadcast(messages[static_cast<std::size_t>(round)]); };
    run_rounds(bench, board, broadcast, plain_measured);
    plain_heap_each =
        static_cast<double>(tarn::bench::heap_in_use(HeapSide::Server) - heap_before) / static_cast<double>(kDevices);
  }
  clients.stop();
  server_threads.stop();
}
BENCHMARK(BM_PlainWebSocket)->Iterations(kRounds)->UseRealTime()->Unit(benchmark::kMillisecond);

// How many rounds' messages the devices decrypted byte for byte as the plain
// clients received them.
std::size_t identical_rounds() {
  std::size_t same = 0;
  for (std::size_t i = 0; i < device_messages.size() && i < plain_messages.size(); ++i) {
    if (device_messages[i] == plain_messages[i]) ++same;
  }
  return same;
}

void print_comparison(const tarn::bench::RatioReporter& reporter) {
  if (!reporter.time_of("BM_DeviceSessions") || !reporter.time_of("BM_PlainWebSocket")) return;
  const double device_p50 = device_measured.percentile(0.5);
  const double device_p99 = device_measured.percentile(0.99);
  const double plain_p50 = plain_measured.percentile(0.5);
  const double plain_p99 = plain_measured.percentile(0.99);
  std::printf("%zu devices, %d League client events, %zu slices delivered and decrypted:\n", kDevices, kRounds,
              device_measured.count);
  std::printf("  latency p50 %.1f us, p99 %.1f us; process CPU %.1f us per delivered slice\n", device_p50,
              device_p99, device_measured.cpu_us_each());
  std::printf(
      "  CPU includes: the fake League client's TLS event write, the core's event parse, store update and view "
      "derivation, the device server's diff, JSON and Noise encryption for each session and its WebSocket writes, "
      "and the devices' WebSocket reads, decryption and timer lookup; the core's own 500 ms chat poll also runs\n");
  std::printf("%zu plain WebSocket clients, %d broadcasts, %zu messages delivered:\n", kDevices, kRounds,
              plain_measured.count);
  std::printf("  latency p50 %.1f us, p99 %.1f us; process CPU %.1f us per delivered message\n", plain_p50, plain_p99,
              plain_measured.cpu_us_each());
  std::printf(
      "  CPU includes: the plain server's WebSocket writes of the ready-made message to each connection and the "
      "clients' WebSocket reads and timer lookup; no League event, core, JSON or encryption\n");
  if (plain_p50 > 0 && plain_p99 > 0 && plain_measured.cpu_us_each() > 0) {
    std::printf("devices / plain: latency p50 %.2f, p99 %.2f; CPU per delivery %.2f\n", device_p50 / plain_p50,
                device_p99 / plain_p99, device_measured.cpu_us_each() / plain_measured.cpu_us_each());
  }
  if (plain_heap_each > 0) {
    std::printf("server heap per connection after the rounds: device session %.1f kB, plain WebSocket %.1f kB; "
                "ratio %.2f (target <= 2)\n",
                device_heap_each / 1e3, plain_heap_each / 1e3, device_heap_each / plain_heap_each);
    std::printf("  counted: the servers' operator new and OpenSSL allocations; not counted on either side: Asio's own "
                "blocks (coroutine frames, operation states, cancellation handlers), which it takes with "
                "aligned_alloc\n");
  }
  const std::size_t message_size = plain_messages.empty() ? 0 : plain_messages.front().size();
  std::printf("message: %zu bytes; the first device decrypted the plain clients' exact bytes in %zu of %zu rounds\n",
              message_size, identical_rounds(), device_messages.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (!tarn::bench::count_openssl_heap()) std::printf("OpenSSL's own allocations are not counted\n");
  return tarn::bench::run_and_compare(argc, argv, print_comparison);
}
