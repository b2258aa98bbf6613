// The test control socket on Linux: a Unix socket that only the program's own
// user may connect to, one thread per connection.
#include "desktop/framework/test_control.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <nlohmann/json.hpp>

#include "common/log.hpp"
#include "desktop/framework/app.hpp"
#include "desktop/framework/test_control_ops.hpp"

namespace tarn::framework {
namespace {

namespace asio = boost::asio;
using Local = asio::local::stream_protocol;

// Turns one request line into its answer and blocks until the op has replied, which keeps a
// connection's answers in request order.
nlohmann::ordered_json answer_one(App& app, const std::string& line) {
  nlohmann::ordered_json answer;
  // With exceptions turned off, bad JSON gives a discarded value, which is not an object and so
  // gets the error answer below.
  const auto request = nlohmann::json::parse(line, nullptr, false);
  // Copied before the other checks, so error answers carry the id too.
  if (request.is_object() && request.contains("id")) answer["id"] = request["id"];
  auto fail = [&](std::string message) {
    answer["ok"] = false;
    answer["error"] = std::move(message);
    return answer;
  };
  if (!request.is_object() || !request.contains("op") || !request["op"].is_string()) {
    return fail("a request is one JSON object with \"op\"");
  }
  const std::string name = request["op"].get<std::string>();
  TestOp op = app.test_ops().find(name);
  if (!op) return fail("no op " + name);

  // The callback shares the promise, so an op may reply later or from another thread. It has to
  // reply exactly once: the wait below lasts until then, and a second set_value throws.
  auto promise = std::make_shared<std::promise<TestOpResult>>();
  auto future = promise->get_future();
  op(app, request, [promise](TestOpResult result) { promise->set_value(std::move(result)); });
  TestOpResult result = future.get();
  if (!result) return fail(result.error().message);
  answer["ok"] = true;
  answer["result"] = std::move(*result);
  return answer;
}

void serve_connection(App& app, Local::socket socket) {
  asio::streambuf input;
  boost::system::error_code error;
  for (;;) {
    const std::size_t size = asio::read_until(socket, input, '\n', error);
    if (error) return;
    // The size includes the newline, which is left off here. The buffer may already hold part of
    // the next request: of "{"op":"a"}\n{"o", 11 bytes are consumed and the rest waits for the
    // next turn.
    std::string line(asio::buffers_begin(input.data()), asio::buffers_begin(input.data()) + size - 1);
    input.consume(size);
    // Without indentation the answer stays on one line, and invalid UTF-8 is replaced because dump
    // would otherwise throw.
    const std::string reply = answer_one(app, line).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    asio::write(socket, asio::buffer(reply), error);
    if (error) return;
  }
}

}  // namespace

// Returns once the socket listens; detached threads do the rest with blocking calls. They keep a
// reference to app, which therefore has to outlive them.
void start_test_control(App& app) {
  const char* path = std::getenv("TARN_TEST_CONTROL");
  if (path == nullptr || *path == '\0') return;
  auto logger = log::get("tarn_desktop::test_control");
  // Added before the socket opens, so the first request already finds them.
  add_framework_test_ops(app);

  auto io = std::make_shared<asio::io_context>();
  auto acceptor = std::make_shared<Local::acceptor>(*io);
  // Shared by the setup steps: after a failure the later ones are skipped and the first error is
  // logged.
  boost::system::error_code error;
  ::unlink(path);
  acceptor->open(Local(), error);
  // Only the owner may connect: the socket is made with no other bits.
  const mode_t previous = ::umask(0177);
  // Binding creates the socket file, so the umask is narrowed just around it; it applies to the
  // whole process and is put back at once. The path was unlinked before because bind fails on an
  // existing file.
  if (!error) acceptor->bind(Local::endpoint(path), error);
  ::umask(previous);
  if (!error) ::chmod(path, 0600);
  if (!error) acceptor->listen(asio::socket_base::max_listen_connections, error);
  if (error) {
    logger->error("test control socket {}: {}", path, error.message());
    return;
  }
  logger->info("test control socket at {}", path);
  // The thread's copies of io and acceptor keep both alive after this function returns.
  std::thread([&app, io, acceptor] {
    for (;;) {
      Local::socket socket(*io);
      boost::system::error_code accepted;
      acceptor->accept(socket, accepted);
      if (accepted) continue;
      std::thread(serve_connection, std::ref(app), std::move(socket)).detach();
    }
  }).detach();
}

}  // namespace tarn::framework
