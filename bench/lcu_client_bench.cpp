// Sequential GETs on one LcuClient against the fake League client over TLS:
// requests per second, and TLS handshakes per request (near zero while
// connections are kept alive). The argument is the answer's body size.
#include <benchmark/benchmark.h>

#include "lcu/client.hpp"
#include "support/fake_lcu.hpp"

namespace {

using tarn::lcu::LcuClient;
using tarn::testing::FakeLcu;

constexpr const char* kPath = "/lol-gameflow/v1/session";

// A JSON string of about `size` bytes.
std::string body_of_size(std::size_t size) { return "\"" + std::string(size > 2 ? size - 2 : 0, 'x') + "\""; }

void SequentialGets(benchmark::State& state) {
  FakeLcu lcu;
  lcu.answer("GET", kPath, tarn::testing::respond(200, body_of_size(static_cast<std::size_t>(state.range(0)))));
  boost::asio::io_context io;
  auto client = LcuClient::create(lcu.credentials(), nullptr, {lcu.root_pem()});
  if (!client) {
    state.SkipWithError(client.error().to_string().c_str());
    return;
  }

  std::int64_t requests = 0;
  for (auto _ : state) {
    auto result = tarn::testing::run_on(io, client->get(kPath));
    if (!result || !*result) {
      state.SkipWithError("GET failed");
      return;
    }
    ++requests;
    // The fake keeps a log of every request; keep it from growing without bound.
    if (requests % 4096 == 0) lcu.clear_requests();
  }
  state.counters["requests_per_second"] = benchmark::Counter(static_cast<double>(requests), benchmark::Counter::kIsRate);
  state.counters["handshakes_per_request"] =
      static_cast<double>(lcu.handshakes()) / static_cast<double>(std::max<std::int64_t>(requests, 1));
  state.SetBytesProcessed(requests * state.range(0));
}

BENCHMARK(SequentialGets)->Arg(64)->Arg(256 * 1024)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
