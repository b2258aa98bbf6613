// The device server under 50 kept-alive connections on loopback: a static
// web file and the full-size catalog, against a bare Beast server of the same
// shape (two single-threaded workers, one coroutine per connection) that
// answers a fixed body of the file's size from memory. Prints requests per
// second and how each route compares with the bare server.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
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
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include "assets/build.hpp"
#include "assets/catalog.hpp"
#include "assets/game_data.hpp"
#include "common/json.hpp"
#include "ratio_reporter.hpp"
#include "server/server.hpp"
#include "support/game_data_fixture.hpp"
#include "support/temp_directory.hpp"

namespace {

using namespace tarn;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

constexpr std::size_t kConnections = 50;
constexpr std::size_t kRequestsPerConnection = 20;
constexpr std::size_t kFileSize = 16 * 1024;
constexpr std::string_view kFileName = "app-0123456789abcdef.js";

template <class T>
T read_document(const nlohmann::json& document) {
  auto value = json::parse(json::dump(document));
  return std::move(*json::read<T>(*value));
}

// The catalog at full size: 170 champions, 60 spells, 200 perks, 5 styles.
std::shared_ptr<const assets::Catalog> full_catalog() {
  auto styles = read_document<assets::RawPerkStyles>(testing::perk_styles_document(5));
  auto [catalog, index] = assets::build_catalog(
      "14.23.1", "en_US", read_document<std::vector<assets::RawChampionSummary>>(testing::champion_summary_document(170)),
      read_document<std::vector<assets::RawSpell>>(testing::summoner_spells_document(60)),
      read_document<std::vector<assets::RawPerk>>(testing::perks_document(200)), std::move(styles.styles));
  return std::make_shared<const assets::Catalog>(std::move(catalog));
}

// The device server on 127.0.0.1 with one web file and the catalog.
class DeviceServer {
 public:
  DeviceServer() {
    std::filesystem::create_directories(dir_.path() / "web");
    std::ofstream(dir_.path() / "web" / std::string(kFileName), std::ios::binary) << std::string(kFileSize, 'x');
    server::ServerConfig config;
    config.port = 0;
    config.bind = asio::ip::make_address("127.0.0.1");
    config.web_dir = dir_.path() / "web";
    auto store = server::DeviceStore::open(dir_.path() / "devices.json");
    assets::AssetCache cache(assets::DiskCache(dir_.path() / "assets", pool_.get_executor()));
    auto catalog = full_catalog();
    cache.state().write([&](assets::AssetState& state) {
      state.version = catalog->game_version;
      state.catalog = catalog;
    });
    server_.emplace(std::move(*server::start_server(std::move(config), std::move(*store), nullptr, cache)));
  }
  ~DeviceServer() {
    server_.reset();
    pool_.join();
  }
  std::uint16_t port() const { return server_->port(); }

 private:
  tarn::testing::TempDirectory dir_{"tarn-http-bench-"};
  asio::thread_pool pool_{1};
  std::optional<server::RunningServer> server_;
};

// The bare server: the same Beast calls, without routes, files or headers of
// its own, answering every request with the same fixed body.
class FixedBodyServer {
 public:
  FixedBodyServer() : body_(kFileSize, 'x'), acceptor_(accept_io_, {asio::ip::make_address("127.0.0.1"), 0}) {
    for (auto& worker : workers_) threads_.emplace_back([&worker] { worker.run(); });
    asio::co_spawn(accept_io_, accept(), asio::detached);
    threads_.emplace_back([this] { accept_io_.run(); });
  }
  ~FixedBodyServer() {
    for (auto& guard : guards_) guard.reset();
    accept_io_.stop();
    for (auto& worker : workers_) worker.stop();
    for (auto& thread : threads_) thread.join();
  }
  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

 private:
  asio::awaitable<void> accept() {
    for (std::size_t next = 0;; ++next) {
      auto& worker = workers_[next % 2];
      auto [error, socket] = co_await acceptor_.async_accept(worker, asio::as_tuple(asio::use_awaitable));
      if (error) co_return;
      asio::co_spawn(worker, serve(std::move(socket)), asio::detached);
    }
  }
  asio::awaitable<void> serve(tcp::socket socket) {
    beast::tcp_stream stream(std::move(socket));
    beast::flat_buffer buffer;
    for (;;) {
      http::request<http::string_body> request;
      auto [read_error, read] = co_await http::async_read(stream, buffer, request, asio::as_tuple(asio::use_awaitable));
      if (read_error) co_return;
      http::response<http::string_body> response(http::status::ok, request.version());
      response.set(http::field::content_type, "text/javascript; charset=utf-8");
      response.body() = body_;
      response.keep_alive(request.keep_alive());
      response.prepare_payload();
      auto [write_error, written] = co_await http::async_write(stream, response, asio::as_tuple(asio::use_awaitable));
      if (write_error) co_return;
    }
  }

  std::string body_;
  asio::io_context workers_[2]{asio::io_context{1}, asio::io_context{1}};
  asio::executor_work_guard<asio::io_context::executor_type> guards_[2]{asio::make_work_guard(workers_[0]),
                                                                        asio::make_work_guard(workers_[1])};
  asio::io_context accept_io_{1};
  tcp::acceptor acceptor_;
  std::vector<std::thread> threads_;
};

// 50 kept-alive connections on one client thread; each iteration sends 20
// requests on every connection, one after the other on each.
class Clients {
 public:
  Clients(std::uint16_t port, std::string target) : target_(std::move(target)) {
    for (std::size_t i = 0; i < kConnections; ++i) {
      auto& stream = streams_.emplace_back(io_);
      stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    }
  }

  // False when any answer was not a 200.
  bool run_round() {
    failed_ = false;
    for (auto& stream : streams_) asio::co_spawn(io_, talk(stream), asio::detached);
    io_.restart();
    io_.run();
    return !failed_;
  }

 private:
  asio::awaitable<void> talk(beast::tcp_stream& stream) {
    beast::flat_buffer buffer;
    for (std::size_t i = 0; i < kRequestsPerConnection; ++i) {
      http::request<http::empty_body> request(http::verb::get, target_, 11);
      request.set(http::field::host, "127.0.0.1");
      auto [write_error, written] = co_await http::async_write(stream, request, asio::as_tuple(asio::use_awaitable));
      http::response<http::string_body> response;
      auto [read_error, read] = co_await http::async_read(stream, buffer, response, asio::as_tuple(asio::use_awaitable));
      if (write_error || read_error || response.result_int() != 200) {
        failed_ = true;
        co_return;
      }
    }
  }

  std::string target_;
  asio::io_context io_{1};
  std::vector<beast::tcp_stream> streams_;
  bool failed_ = false;
};

void run_requests(benchmark::State& state, std::uint16_t port, std::string target) {
  Clients clients(port, std::move(target));
  for (auto _ : state) {
    if (!clients.run_round()) {
      state.SkipWithError("a request failed");
      return;
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kConnections * kRequestsPerConnection));
}

void BM_StaticFile(benchmark::State& state) {
  DeviceServer server;
  run_requests(state, server.port(), "/" + std::string(kFileName));
}
BENCHMARK(BM_StaticFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Catalog(benchmark::State& state) {
  DeviceServer server;
  run_requests(state, server.port(), "/assets/catalog");
}
BENCHMARK(BM_Catalog)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FixedBody(benchmark::State& state) {
  FixedBodyServer server;
  run_requests(state, server.port(), "/" + std::string(kFileName));
}
BENCHMARK(BM_FixedBody)->Unit(benchmark::kMillisecond)->UseRealTime();

void print_ratios(const bench::RatioReporter& reporter) {
  const auto fixed = reporter.time_of("BM_FixedBody");
  if (!fixed) return;
  const double requests = kConnections * kRequestsPerConnection;
  std::printf("bare Beast server, fixed %zu-byte body: %.0f requests/s\n", kFileSize, requests / (*fixed / 1e3));
  for (const char* name : {"BM_StaticFile", "BM_Catalog"}) {
    const auto time = reporter.time_of(name);
    if (!time) continue;
    std::printf("%s: %.0f requests/s; time per request / bare server's = %.2f\n", name, requests / (*time / 1e3),
                *time / *fixed);
  }
}

}  // namespace

int main(int argc, char** argv) { return tarn::bench::run_and_compare(argc, argv, print_ratios); }
