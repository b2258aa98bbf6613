// The device server's HTTP answers under load, against references that serve
// the same bytes: a bare Beast server of the same shape (two single-threaded
// workers, one coroutine per connection, the bodies in memory) and nginx
// serving them as files, when it is installed. wrk loads each server over 50
// kept-alive connections from processes of its own, so the client is never
// the bottleneck, and the figure is the server's CPU time per request: the
// device server and the Beast server run in this process, which does nothing
// else meanwhile; nginx runs as one process of its own. Rounds alternate the
// servers; each figure is the median of the rounds.
//
//   http_server_bench [--seconds=N] [--rounds=N]
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/span_body.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include "assets/build.hpp"
#include "assets/catalog.hpp"
#include "assets/game_data.hpp"
#include "common/json.hpp"
#include "server/server.hpp"
#include "support/game_data_fixture.hpp"
#include "support/temp_directory.hpp"
#include "thread_usage.hpp"

// Runs the same two GET requests, the catalog and a web file, against up to three servers on
// loopback ports and prints a table of CPU cost and rate. One set of bodies is built first and
// given to each server, so all answer with equal bytes. Every load run is a blocking wrk process
// bracketed by two readings of the server's CPU clock, and its parsed result goes into a map keyed
// by route and server. The table is made from that map after the last round, so a failed run ends
// the program with status 1 and no table.
extern char** environ;

namespace {

using namespace tarn;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// Used both for wrk's -c argument and for the device server's per-peer limit, so raising it here
// keeps the two in step.
constexpr std::size_t kConnections = 50;
constexpr std::size_t kFileSize = 16 * 1024;
constexpr std::string_view kFileName = "app-0123456789abcdef.js";
// Has to stay "/" followed by kFileName: the file is written to disk under the name and requested
// under this target.
constexpr std::string_view kFileTarget = "/app-0123456789abcdef.js";
constexpr std::string_view kCatalogTarget = "/assets/catalog";
constexpr const char* kWrk = "/usr/bin/wrk";
constexpr const char* kNginx = "/usr/sbin/nginx";

template <class T>
T read_document(const nlohmann::json& document) {
  // The fixture document is turned into text and parsed again, so T is filled from parsed JSON.
  // The document must be one that T can be read from.
  auto value = json::parse(json::dump(document));
  return std::move(*json::read<T>(*value));
}

// The catalog at full size: 170 champions, 60 spells, 200 perks, 5 styles.
std::shared_ptr<const assets::Catalog> full_catalog() {
  auto styles = read_document<assets::RawPerkStyles>(testing::perk_styles_document(5));
  // Of the pair that comes back only the catalog is kept; the index is dropped.
  auto [catalog, index] = assets::build_catalog(
      "14.23.1", "en_US", read_document<std::vector<assets::RawChampionSummary>>(testing::champion_summary_document(170)),
      read_document<std::vector<assets::RawSpell>>(testing::summoner_spells_document(60)),
      read_document<std::vector<assets::RawPerk>>(testing::perks_document(200)), std::move(styles.styles));
  return std::make_shared<const assets::Catalog>(std::move(catalog));
}

// The bytes every server answers with: the web file and the catalog's JSON.
struct Bodies {
  std::string file = std::string(kFileSize, 'x');
  std::shared_ptr<const assets::Catalog> catalog = full_catalog();
  // Depends on member order: catalog is declared above and so is already built when it is
  // serialized here.
  std::string catalog_json = assets::serialize_catalog(*catalog);
};

std::uint16_t free_port() {
  asio::io_context io;
  // Binding to port 0 makes the kernel choose a free port. The acceptor closes on return, which
  // leaves the number for nginx to bind, since nginx needs it written in its configuration
  // beforehand.
  tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
  return acceptor.local_endpoint().port();
}

// The device server on 127.0.0.1 with the web file and the catalog.
class DeviceServer {
 public:
  explicit DeviceServer(const Bodies& bodies) {
    std::filesystem::create_directories(dir_.path() / "web");
    std::ofstream(dir_.path() / "web" / std::string(kFileName), std::ios::binary) << bodies.file;
    server::ServerConfig config;
    // The kernel picks the port; port() reads the real one back from the running server.
    config.port = 0;
    config.bind = asio::ip::make_address("127.0.0.1");
    config.web_dir = dir_.path() / "web";
    // wrk's connections all come from the loopback address, and a run's may
    // not all have been seen to close when the next run's arrive.
    config.connection_limits.per_peer = 4 * kConnections;
    auto store = server::DeviceStore::open(dir_.path() / "devices.json");
    assets::AssetCache cache(assets::DiskCache(dir_.path() / "assets", pool_.get_executor()));
    // The cache is filled before the server starts, so the first catalog request already finds a
    // version, a catalog and its JSON. The catalog object is shared with Bodies, while the JSON
    // text is copied.
    cache.state().write([&](assets::AssetState& state) {
      state.version = bodies.catalog->game_version;
      state.catalog = bodies.catalog;
      state.catalog_json = std::make_shared<const std::string>(bodies.catalog_json);
    });
    server_.emplace(std::move(*server::start_server(std::move(config), std::move(*store), nullptr, cache)));
  }
  ~DeviceServer() {
    // The server goes before the pool is joined, because the asset cache it was given does its
    // disk work on that pool. join() then waits for what is still queued.
    server_.reset();
    pool_.join();
  }
  std::uint16_t port() const { return server_->port(); }

 private:
  // Declared first and so destroyed last, after the server and the pool that use files below it.
  tarn::testing::TempDirectory dir_{"tarn-http-bench-"};
  asio::thread_pool pool_{1};
  std::optional<server::RunningServer> server_;
};

// The bare server: the same Beast calls, without routes, files or headers of
// its own, answering each target with its bytes from memory.
class BareBeastServer {
 public:
  explicit BareBeastServer(const Bodies& bodies)
      : bodies_{{std::string(kFileTarget), bodies.file}, {std::string(kCatalogTarget), bodies.catalog_json}},
        acceptor_(accept_io_, {asio::ip::make_address("127.0.0.1"), 0}) {
    // The work guards keep run() from returning while a worker has no connection yet.
    for (auto& worker : workers_) threads_.emplace_back([&worker] { worker.run(); });
    // Spawned before the accept thread starts: accept_io_ has no guard, and run() would return at
    // once if it found no work.
    asio::co_spawn(accept_io_, accept(), asio::detached);
    threads_.emplace_back([this] { accept_io_.run(); });
  }
  ~BareBeastServer() {
    // Stop comes before join, since connections waiting in a read would otherwise keep the loops
    // running. The suspended coroutines are destroyed later with their contexts, once no thread
    // runs them.
    for (auto& guard : guards_) guard.reset();
    accept_io_.stop();
    for (auto& worker : workers_) worker.stop();
    for (auto& thread : threads_) thread.join();
  }
  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

 private:
  asio::awaitable<void> accept() {
    for (std::size_t next = 0;; ++next) {
      // Connections alternate between the workers, so 50 of them split 25 and 25.
      auto& worker = workers_[next % 2];
      // The accept itself runs on accept_io_, but the new socket is bound to the chosen worker,
      // whose single thread then does all its reads and writes without a strand. as_tuple delivers
      // errors as values instead of exceptions.
      auto [error, socket] = co_await acceptor_.async_accept(worker, asio::as_tuple(asio::use_awaitable));
      if (error) co_return;
      asio::co_spawn(worker, serve(std::move(socket)), asio::detached);
    }
  }
  asio::awaitable<void> serve(tcp::socket socket) {
    beast::tcp_stream stream(std::move(socket));
    // Lives across requests because a read may take in bytes of the next request, which must still
    // be there for the next pass.
    beast::flat_buffer buffer;
    for (;;) {
      // A new message each pass, so no fields or body carry over from the previous request.
      http::request<http::string_body> request;
      auto [read_error, read] = co_await http::async_read(stream, buffer, request, asio::as_tuple(asio::use_awaitable));
      // A client closing its connection also arrives here as an error; it ends the coroutine, and
      // the socket closes with the stream.
      if (read_error) co_return;
      const auto body = bodies_.find(std::string(request.target()));
      http::response<http::span_body<const char>> response(http::status::ok, request.version());
      if (body == bodies_.end()) {
        response.result(http::status::not_found);
      } else {
        response.set(http::field::content_type, "application/octet-stream");
        // The span points into bodies_ without copying. That holds because the map is const and
        // outlives the worker contexts that own these coroutines.
        response.body() = beast::span<const char>(body->second.data(), body->second.size());
      }
      response.keep_alive(request.keep_alive());
      // Sets Content-Length from the body, which the client needs to find the end of the answer on
      // a kept-alive connection.
      response.prepare_payload();
      auto [write_error, written] = co_await http::async_write(stream, response, asio::as_tuple(asio::use_awaitable));
      if (write_error) co_return;
    }
  }

  // Read by both worker threads without a lock, which works because it never changes after
  // construction.
  const std::map<std::string, std::string> bodies_;
  // Declared before accept_io_ and so destroyed after it: a pending accept holds a socket that
  // belongs to one of these contexts.
  asio::io_context workers_[2]{asio::io_context{1}, asio::io_context{1}};
  asio::executor_work_guard<asio::io_context::executor_type> guards_[2]{asio::make_work_guard(workers_[0]),
                                                                        asio::make_work_guard(workers_[1])};
  asio::io_context accept_io_{1};
  tcp::acceptor acceptor_;
  std::vector<std::thread> threads_;
};

// A child process started from `arguments`, ended (SIGTERM, then waited for)
// with the object.
class ChildProcess {
 public:
  explicit ChildProcess(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    // The pointers refer to the strings of the by-value parameter, which stay in place until the
    // spawn call has returned.
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // posix_spawn does not search PATH, so the first argument must be a full path. On failure the
    // pid is set to 0, which the destructor and callers read as "no child".
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = 0;
  }
  ~ChildProcess() {
    // Needed because kill() with pid 0 would signal this program's whole process group.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    // Reaps the child and makes sure it has ended before the owner goes on to destroy the
    // directory it was using.
    waitpid(pid_, &status, 0);
  }
  // A copy would signal and wait for the same pid a second time.
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = 0;
};

// Whether something accepts connections on the port within five seconds.
bool wait_until_listening(std::uint16_t port) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    // Each attempt uses a new socket, which closes at the end of the pass. With 20 ms between
    // refused attempts there are at most about 250 in the five seconds.
    asio::io_context io;
    tcp::socket socket(io);
    boost::system::error_code error;
    socket.connect({asio::ip::make_address("127.0.0.1"), port}, error);
    if (!error) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// nginx as one process of its own (no master, no daemon), serving the same
// two bodies as files from a temporary directory.
class NginxServer {
 public:
  explicit NginxServer(const Bodies& bodies) : port_(free_port()) {
    const auto root = dir_.path();
    std::filesystem::create_directories(root / "web" / "assets");
    std::ofstream(root / "web" / std::string(kFileName), std::ios::binary) << bodies.file;
    std::ofstream(root / "web" / "assets" / "catalog", std::ios::binary) << bodies.catalog_json;
    std::ofstream config(root / "nginx.conf");
    // With the daemon and the master off, the spawned pid is the process that answers requests,
    // which cpu_seconds() and the SIGTERM at the end both rely on. The high keepalive_requests
    // stops nginx from closing connections during a run and adding reconnects to the measured
    // cost.
    config << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
           << "error_log " << (root / "error.log").string() << ";\npid " << (root / "nginx.pid").string() << ";\n"
           << "events { worker_connections 1024; }\n"
           << "http {\n  access_log off;\n  sendfile on;\n  tcp_nopush on;\n  keepalive_requests 10000000;\n";
    // nginx creates these directories at startup, and its built-in locations may not be writable
    // for an ordinary user.
    for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
      config << "  " << temp << "_temp_path " << (root / temp).string() << ";\n";
    }
    config << "  default_type application/octet-stream;\n"
           << "  server {\n    listen 127.0.0.1:" << port_ << ";\n    root " << (root / "web").string() << ";\n"
           << "    location = /assets/catalog { default_type application/json; }\n  }\n}\n";
    // Flushes the configuration to disk before nginx is started to read it.
    config.close();
    process_.emplace(std::vector<std::string>{kNginx, "-p", root.string(), "-c", (root / "nginx.conf").string()});
    // Resetting also ends a child that started but never listened, and it is what makes running()
    // false.
    if (process_->pid() <= 0 || !wait_until_listening(port_)) process_.reset();
  }

  bool running() const { return process_.has_value(); }
  std::uint16_t port() const { return port_; }

  // The process's time on a CPU so far.
  double cpu_seconds() const {
    // The first field of schedstat is the time spent on a CPU in nanoseconds, so 1500000000 gives
    // 1.5. Call this only while running() is true, as it dereferences process_. If the file can't
    // be read the result is 0.
    std::ifstream schedstat("/proc/" + std::to_string(process_->pid()) + "/schedstat");
    std::uint64_t on_cpu_ns = 0;
    schedstat >> on_cpu_ns;
    return static_cast<double>(on_cpu_ns) / 1e9;
  }

 private:
  tarn::testing::TempDirectory dir_{"tarn-http-bench-nginx-"};
  std::uint16_t port_;
  // Declared last, so nginx has ended before its directory is destroyed.
  std::optional<ChildProcess> process_;
};

// What one load run gave.
struct Load {
  double requests = 0;
  double seconds = 0;
  double cpu_seconds = 0;  // the server's
  // One CPU second over 33668 requests gives about 29.7 us. Zero requests give 0 instead of a
  // division by zero.
  double cpu_us_per_request() const { return requests > 0 ? cpu_seconds * 1e6 / requests : 0; }
  double requests_per_second() const { return seconds > 0 ? requests / seconds : 0; }
};

// wrk with two threads and the 50 connections for `seconds` against the
// target; the server's CPU time is what `cpu` says before and after. Requests
// answered with anything but 2xx count as failures.
template <class Cpu>
std::optional<Load> run_wrk(std::uint16_t port, std::string_view target, int seconds, Cpu cpu) {
  // The command goes through a shell, where 2>&1 brings wrk's error messages into the same output
  // that is parsed and printed on failure.
  const std::string command = std::string(kWrk) + " -t2 -c" + std::to_string(kConnections) + " -d" +
                              std::to_string(seconds) + "s http://127.0.0.1:" + std::to_string(port) +
                              std::string(target) + " 2>&1";
  const double cpu_before = cpu();
  FILE* wrk = popen(command.c_str(), "r");
  if (!wrk) return std::nullopt;
  std::string output;
  char chunk[4096];
  while (const std::size_t read = std::fread(chunk, 1, sizeof chunk, wrk)) output.append(chunk, read);
  // Waits for wrk to exit, so the second CPU reading comes after the load has ended.
  pclose(wrk);
  const double cpu_after = cpu();
  // "  33668 requests in 2.05s, 534.28MB read"
  const auto at = output.find(" requests in ");
  if (at == std::string::npos) {
    std::fprintf(stderr, "unreadable wrk output:\n%s\n", output.c_str());
    return std::nullopt;
  }
  // Searching backwards from the match finds the start of its line. For the sample line the text
  // cut out is "  33668", and stod skips the leading spaces.
  const auto line = output.rfind('\n', at);
  const std::size_t begin = line == std::string::npos ? 0 : line + 1;
  Load load;
  load.requests = std::stod(output.substr(begin, at - begin));
  std::size_t unit = 0;
  const std::string duration = output.substr(at + std::string_view(" requests in ").size());
  // unit receives the index of the first character after the number: "2.05s" gives 2.05 and 4.
  load.seconds = std::stod(duration, &unit);
  // "ms" has to be tested before "m", which it also begins with. 500ms becomes 0.5 and 1.50m
  // becomes 90, while plain seconds match neither and stay as they are.
  if (duration.compare(unit, 2, "ms") == 0) load.seconds /= 1e3;
  else if (duration.compare(unit, 1, "m") == 0) load.seconds *= 60;
  // A run with failures is thrown away whole, since error answers cost a different amount of CPU
  // and would distort the average.
  if (output.find("Non-2xx") != std::string::npos || output.find("Socket errors") != std::string::npos) {
    std::fprintf(stderr, "failed requests:\n%s\n", output.c_str());
    return std::nullopt;
  }
  load.cpu_seconds = cpu_after - cpu_before;
  return load;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  // For an even count this is the upper of the two middle values: {1, 2, 3, 4} gives 3. The
  // parameter is a copy, so sorting leaves the caller's order alone.
  return values[values.size() / 2];
}

// One entry per round in both vectors. Their medians are taken separately, so the printed rate and
// CPU time may come from different rounds.
struct Figures {
  std::vector<double> cpu_us;
  std::vector<double> rate;
};

int run(int seconds, int rounds) {
  if (access(kWrk, X_OK) != 0) {
    std::fprintf(stderr, "wrk is not installed (%s): nothing to measure with\n", kWrk);
    return 1;
  }
  const Bodies bodies;
  DeviceServer tarn_server(bodies);
  BareBeastServer beast_server(bodies);
  std::optional<NginxServer> nginx;
  if (access(kNginx, X_OK) == 0) {
    nginx.emplace(bodies);
    if (!nginx->running()) {
      std::fprintf(stderr, "nginx did not start; measuring without it\n");
      nginx.reset();
    }
  } else {
    std::fprintf(stderr, "nginx is not installed (%s); measuring without it\n", kNginx);
  }

  // Counts the whole process, including the in-process server that is not under load; that one
  // adds little because its threads block while it has no requests.
  const auto in_process = [] { return bench::process_usage().cpu_seconds; };
  struct Route {
    std::string_view name;
    std::string_view target;
  };
  // A named variable because the route below keeps only a string_view of it.
  const std::string catalog_name = "catalog (" + std::to_string(bodies.catalog_json.size() / 1024) + " KB)";
  const Route routes[] = {{catalog_name, kCatalogTarget}, {"web file (16 KB)", kFileTarget}};
  std::map<std::pair<std::string, std::string>, Figures> figures;
  for (int round = 0; round < rounds; ++round) {
    for (const Route& route : routes) {
      // Returns false for a missing load, which lets each call below end the run at the first
      // failure.
      auto record = [&](const char* server, std::optional<Load> load) {
        if (!load) return false;
        Figures& entry = figures[{std::string(route.name), server}];
        entry.cpu_us.push_back(load->cpu_us_per_request());
        entry.rate.push_back(load->requests_per_second());
        return true;
      };
      // run_wrk blocks until wrk exits, so only one server is loaded at a time. Taking the servers
      // in turn within each route spreads slow drift of the machine over all of them.
      if (!record("tarn", run_wrk(tarn_server.port(), route.target, seconds, in_process))) return 1;
      if (!record("beast", run_wrk(beast_server.port(), route.target, seconds, in_process))) return 1;
      if (nginx && !record("nginx", run_wrk(nginx->port(), route.target, seconds, [&] { return nginx->cpu_seconds(); }))) {
        return 1;
      }
    }
  }

  std::printf("\nServer CPU per request, wrk -t2 -c%zu, %d s per run, median of %d rounds\n", kConnections, seconds,
              rounds);
  std::printf("%-18s %-7s %12s %16s %10s %10s\n", "route", "server", "requests/s", "CPU us/request", "vs nginx",
              "vs Beast");
  for (const Route& route : routes) {
    // Empty when that server was not measured, as with nginx when it is absent; the table then
    // shows "-".
    const auto of = [&](const char* server) -> std::optional<double> {
      const auto found = figures.find({std::string(route.name), server});
      if (found == figures.end()) return std::nullopt;
      return median(found->second.cpu_us);
    };
    for (const char* server : {"tarn", "beast", "nginx"}) {
      const auto found = figures.find({std::string(route.name), server});
      if (found == figures.end()) continue;
      const double cpu = median(found->second.cpu_us);
      std::printf("%-18s %-7s %12.0f %16.2f", std::string(route.name).c_str(), server, median(found->second.rate), cpu);
      // Above 1 means more CPU per request than the reference: 30 us against 20 us prints 1.50x,
      // and a server against itself prints 1.00x.
      if (auto reference = of("nginx")) std::printf(" %9.2fx", cpu / *reference); else std::printf(" %10s", "-");
      if (auto reference = of("beast")) std::printf(" %9.2fx", cpu / *reference); else std::printf(" %10s", "-");
      std::printf("\n");
    }
  }
  return 0;
}

int option(int argc, char** argv, std::string_view name, int fallback) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // "--seconds=5" is longer than the ten-character name, so atoi reads "5" from that offset. A
    // bare "--seconds=" is passed over, the first match wins, and text that is not a number gives
    // 0.
    if (argument.starts_with(name) && argument.size() > name.size()) return std::atoi(argv[i] + name.size());
  }
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  // With the defaults and all three servers there are 3 rounds of 2 routes, 18 runs of 3 s or
  // about 54 s of load.
  return run(option(argc, argv, "--seconds=", 3), option(argc, argv, "--rounds=", 3));
}
