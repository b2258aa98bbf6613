// The device server's connections: HTTP/1.1 with keep-alive on Beast, the
// limits that keep a rude client from holding a worker, the upgrade of the
// two WebSocket routes, and the graceful, bounded stop. The only Beast code
// of the server besides the socket pump.
#include "server/http/http_server.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <thread>
#include <unordered_map>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/span_body.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "common/log.hpp"
#include "server/http/descriptor_limit.hpp"
#include "server/http/direct_socket.hpp"
#include "server/http/listen_socket.hpp"
#include "server/pairing/pair.hpp"
#include "server/http/routes.hpp"
#include "server/session/session.hpp"
#include "server/http/thread_name.hpp"

namespace tarn::server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

constexpr std::size_t kWorkers = 2;
constexpr std::size_t kBlockingThreadsPerWorker = 2;
// A request, idle keep-alive time included, must arrive whole within this.
constexpr auto kRequestTime = 15s;
constexpr auto kWriteTime = 30s;
constexpr std::uint32_t kHeaderLimit = 16 * 1024;
// Nothing the server serves takes a body; a small one is read and ignored.
constexpr std::uint64_t kBodyLimit = 64 * 1024;
constexpr std::size_t kWebSocketMessageMax = 131072;
constexpr auto kWebSocketHandshakeTime = 10s;
// How long and how much a refused request's remaining bytes are read before
// the connection closes.
constexpr auto kLingerTime = 1s;
constexpr std::size_t kLingerBytes = 1024 * 1024;
// The web files kept in memory, shared by both workers: a whole web
// application fits. A larger file goes out in pieces of kFilePieceBytes, so
// that a client that stops reading holds one piece of it.
constexpr std::size_t kWebFileCacheBytes = 32 * 1024 * 1024;
constexpr std::size_t kWebFileMaxBytes = 4 * 1024 * 1024;
constexpr std::size_t kFilePieceBytes = 64 * 1024;
// How long a stop lets requests in progress finish before ending everything.
constexpr auto kStopGrace = 1s;
// The pauses after a failed accept (out of descriptors, mostly) grow from the
// first to the last while the failures go on.
constexpr auto kFirstAcceptPause = 10ms;
constexpr auto kLastAcceptPause = 1s;

template <class Fields>
void add_default_headers(Fields& fields) {
  if (fields.find("X-Content-Type-Options") == fields.end()) fields.set("X-Content-Type-Options", "nosniff");
  if (fields.find("Referrer-Policy") == fields.end()) fields.set("Referrer-Policy", "no-referrer");
}

void log_task_failure(std::exception_ptr failure) {
  if (!failure) return;
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    log::get("tarn_server")->warn("connection task failed: {}", e.what());
  } catch (...) {
    log::get("tarn_server")->warn("connection task failed");
  }
}

// A worker's connections, counted so that a stop can wait for them.
class ConnectionCount {
 public:
  void add() {
    std::lock_guard lock(mutex_);
    ++count_;
  }
  void remove() {
    std::lock_guard lock(mutex_);
    --count_;
    if (count_ == 0) none_left_.notify_all();
  }
  // Whether every connection ended before the deadline.
  bool wait_none_until(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    return none_left_.wait_until(lock, deadline, [&] { return count_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable none_left_;
  std::size_t count_ = 0;
};

// One worker: its own event loop and blocking pool, its application and the
// connections it is reading requests on. Members are touched only on the
// worker's thread, except the count. The event loop is declared after what
// its pending coroutines refer to, so that it is destroyed first.
struct Worker {
  Worker(std::shared_ptr<Tarn> tarn, std::size_t number, std::shared_ptr<WebFileCache> files)
      : app(build_app(std::move(tarn), blocking->get_executor(), std::move(files))) {
    thread = std::thread([this, number] {
      set_current_thread_name("tarn-http-" + std::to_string(number));
      io.run();
    });
  }

  ConnectionCount connections;
  std::unordered_map<const void*, beast::tcp_stream*> reading;
  bool stopping = false;
  // Let go of in halt(), before the event loop: a file read still queued
  // holds the coroutine waiting for it.
  std::unique_ptr<asio::thread_pool> blocking = std::make_unique<asio::thread_pool>(kBlockingThreadsPerWorker);
  App app;
  asio::io_context io{1};
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  std::thread thread;

  // Ends the event loop and the pool; what was pending stays frozen until the
  // worker is destroyed.
  void halt() {
    work.reset();
    io.stop();
    if (thread.joinable()) thread.join();
    if (!blocking) return;
    blocking->stop();
    blocking->join();
    blocking.reset();
  }
};

// Registers a stream as waiting for a request while in scope, so that a stop
// can end the wait.
class ReadingMark {
 public:
  ReadingMark(Worker& worker, beast::tcp_stream& stream) : worker_(worker), key_(&stream) {
    worker_.reading.emplace(key_, &stream);
  }
  ~ReadingMark() { worker_.reading.erase(key_); }
  ReadingMark(const ReadingMark&) = delete;
  ReadingMark& operator=(const ReadingMark&) = delete;

 private:
  Worker& worker_;
  const void* key_;
};

class CountedConnection {
 public:
  explicit CountedConnection(Worker& worker) : worker_(worker) {}
  ~CountedConnection() { worker_.connections.remove(); }
  CountedConnection(const CountedConnection&) = delete;
  CountedConnection& operator=(const CountedConnection&) = delete;

 private:
  Worker& worker_;
};

// The status of the answer to a request the parser refused.
unsigned refusal_status(const boost::system::error_code& error) {
  if (error == http::error::header_limit) return 431;
  if (error == http::error::body_limit) return 413;
  return 400;
}

// Whether a read error is the parser refusing the request (answered), as
// opposed to the connection ending or timing out (not answered).
bool is_refused_request(const boost::system::error_code& error) {
  return error.category() == make_error_code(http::error::end_of_stream).category() &&
         error != http::error::end_of_stream && error != http::error::partial_message;
}

template <class Response>
void set_answer_head(Response& response, const HttpAnswer& answer, unsigned version) {
  response.version(version);
  response.result(answer.status);
  for (const auto& [name, value] : answer.headers) {
    response.set(beast::string_view(name.data(), name.size()), beast::string_view(value.data(), value.size()));
  }
  add_default_headers(response);
}

// An answer whose body comes from an open file: the head, then the file in
// pieces, each read on the blocking pool and written before the next. A file
// that turned out shorter than its size ends the connection.
asio::awaitable<bool> write_file_answer(beast::tcp_stream& stream, const HttpAnswer& answer, BlockingExecutor blocking,
                                        unsigned version, bool head, bool keep_alive) {
  FileSource& file = *answer.file;
  http::response<http::empty_body> response;
  set_answer_head(response, answer, version);
  response.keep_alive(keep_alive);
  response.content_length(file.size);
  http::response_serializer<http::empty_body> serializer(response);
  stream.expires_after(kWriteTime);
  auto [error, written] = co_await http::async_write_header(stream, serializer, asio::as_tuple(asio::use_awaitable));
  std::ignore = written;
  if (error || head) co_return !error;
  std::string piece(static_cast<std::size_t>(std::min<std::uint64_t>(file.size, kFilePieceBytes)), '\0');
  for (std::uint64_t left = file.size; left > 0;) {
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(left, piece.size()));
    auto read = [&file, &piece, size] {
      return static_cast<bool>(file.in.read(piece.data(), static_cast<std::streamsize>(size)));
    };
    const bool have = co_await run_blocking(blocking, std::move(read));
    if (!have) co_return false;
    auto [write_error, sent] = co_await asio::async_write(stream, asio::buffer(piece.data(), size),
                                                          asio::as_tuple(asio::use_awaitable));
    std::ignore = sent;
    if (write_error) co_return false;
    left -= size;
  }
  co_return true;
}

asio::awaitable<bool> write_answer(beast::tcp_stream& stream, const HttpAnswer& answer, BlockingExecutor blocking,
                                   unsigned version, bool head, bool keep_alive) {
  if (answer.file) co_return co_await write_file_answer(stream, answer, blocking, version, head, keep_alive);
  http::response<http::span_body<const char>> response;
  set_answer_head(response, answer, version);
  if (answer.body) response.body() = beast::span<const char>(answer.body->data(), answer.body->size());
  response.keep_alive(keep_alive);
  response.prepare_payload();
  // A HEAD answer names the length of the body it leaves out.
  if (head) response.body() = {};
  stream.expires_after(kWriteTime);
  auto [error, written] = co_await http::async_write(stream, response, asio::as_tuple(asio::use_awaitable));
  std::ignore = written;
  co_return !error;
}

// Answers a request that will not be served and closes the connection. What
// the client is still sending is read and dropped for a moment first: closing
// with unread bytes would reset the connection and could take the answer
// with it.
asio::awaitable<void> refuse(beast::tcp_stream& stream, BlockingExecutor blocking, unsigned status) {
  const HttpAnswer answer = HttpAnswer::empty(status);
  if (!co_await write_answer(stream, answer, blocking, 11, false, false)) co_return;
  boost::system::error_code error;
  stream.socket().shutdown(tcp::socket::shutdown_send, error);
  stream.expires_after(kLingerTime);
  std::size_t drained = 0;
  while (!error && drained < kLingerBytes) {
    char chunk[4096];
    auto [read_error, read] = co_await stream.async_read_some(asio::buffer(chunk), asio::as_tuple(asio::use_awaitable));
    error = read_error;
    drained += read;
  }
}

// Runs a session while its connection keeps its place among the peer's.
asio::awaitable<void> hold_place_while([[maybe_unused]] ConnectionSlot slot, asio::awaitable<void> session) {
  co_await std::move(session);
}

// The upgrade request as it came, followed by what the device sent after it
// without waiting for the answer (its first frame, often): the WebSocket
// reads the request again and keeps the rest as the start of its input.
std::string received_with_upgrade(const http::request<http::string_body>& request,
                                  const beast::flat_buffer& rest) {
  std::ostringstream text;
  text << request;
  std::string bytes = std::move(text).str();
  const auto buffered = rest.cdata();
  bytes.append(static_cast<const char*>(buffered.data()), buffered.size());
  return bytes;
}

// Hands an upgraded connection to its session, which runs on this worker.
// Beast answers a request that is no valid upgrade itself (400, or 426 for
// another WebSocket version), with the default headers, and nothing starts.
asio::awaitable<void> upgrade(Worker& worker, beast::tcp_stream stream, ConnectionSlot slot,
                              http::request<http::string_body> request, const beast::flat_buffer& rest,
                              Route::Kind kind) {
  stream.expires_never();
  websocket::stream<beast::tcp_stream> ws(std::move(stream));
  ws.set_option(websocket::stream_base::decorator([](websocket::response_type& response) {
    add_default_headers(response);
  }));
  ws.set_option(websocket::stream_base::timeout{kWebSocketHandshakeTime, websocket::stream_base::none(), false});
  ws.read_message_max(kWebSocketMessageMax);
  boost::system::error_code error;
  if (rest.size() == 0) {
    auto [accept_error] = co_await ws.async_accept(request, asio::as_tuple(asio::use_awaitable));
    error = accept_error;
  } else {
    const std::string received = received_with_upgrade(request, rest);
    auto [accept_error] = co_await ws.async_accept(asio::buffer(received), asio::as_tuple(asio::use_awaitable));
    error = accept_error;
  }
  if (error) co_return;

  const std::shared_ptr<Tarn>& tarn = worker.app.tarn();
  Socket socket = wrap_direct_socket(std::move(ws));
  if (kind == Route::Kind::DeviceSocket) {
    asio::co_spawn(worker.io,
                   hold_place_while(std::move(slot),
                                    run_device_session(tarn, std::move(socket), worker.blocking->get_executor())),
                   log_task_failure);
  } else {
    asio::co_spawn(worker.io,
                   hold_place_while(std::move(slot),
                                    run_pairing_session(tarn, std::move(socket), worker.blocking->get_executor())),
                   log_task_failure);
  }
}

asio::awaitable<void> run_connection(Worker& worker, tcp::socket socket, ConnectionSlot slot) {
  CountedConnection counted(worker);
  beast::tcp_stream stream(std::move(socket));
  beast::flat_buffer buffer;
  for (;;) {
    if (worker.stopping) co_return;
    http::request_parser<http::string_body> parser;
    parser.header_limit(kHeaderLimit);
    parser.body_limit(kBodyLimit);
    stream.expires_after(kRequestTime);
    boost::system::error_code error;
    {
      ReadingMark mark(worker, stream);
      auto [read_error, read] = co_await http::async_read(stream, buffer, parser, asio::as_tuple(asio::use_awaitable));
      std::ignore = read;
      error = read_error;
    }
    if (error) {
      if (is_refused_request(error)) co_await refuse(stream, worker.blocking->get_executor(), refusal_status(error));
      co_return;
    }

    http::request<http::string_body> request = parser.release();
    if (request.version() != 10 && request.version() != 11) {
      co_await refuse(stream, worker.blocking->get_executor(), 400);
      co_return;
    }
    const Route route = configure_routes(request.method_string(), request.target());
    if (route.kind == Route::Kind::DeviceSocket || route.kind == Route::Kind::PairingSocket) {
      co_await upgrade(worker, std::move(stream), std::move(slot), std::move(request), buffer, route.kind);
      co_return;
    }

    const HttpAnswer answer =
        co_await worker.app.answer(std::string(request.method_string()), std::string(request.target()));
    const bool keep_alive = request.keep_alive() && !worker.stopping;
    const bool head = request.method() == http::verb::head;
    const bool written =
        co_await write_answer(stream, answer, worker.blocking->get_executor(), request.version(), head, keep_alive);
    if (!written || !keep_alive) {
      boost::system::error_code ignored;
      stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
      co_return;
    }
  }
}

}  // namespace

struct HttpServer::Impl {
  Impl(std::shared_ptr<Tarn> shared, std::shared_ptr<ConnectionAdmission> admission)
      : tarn(std::move(shared)), admission(std::move(admission)) {}

  std::shared_ptr<Tarn> tarn;
  std::shared_ptr<ConnectionAdmission> admission;
  std::shared_ptr<WebFileCache> files = std::make_shared<WebFileCache>(kWebFileCacheBytes, kWebFileMaxBytes);
  std::vector<std::unique_ptr<Worker>> workers;
  std::size_t next_worker = 0;

  std::mutex mutex;
  std::condition_variable acceptor_done;
  bool accepting = false;
  bool stopped = false;

  // After the workers: a pending accept holds a socket of a worker's loop,
  // so the acceptor's loop goes first.
  asio::io_context accept_io{1};
  tcp::acceptor acceptor{accept_io};

  Worker& take_next_worker() {
    Worker& worker = *workers[next_worker];
    next_worker = (next_worker + 1) % workers.size();
    return worker;
  }

  asio::awaitable<void> accept_loop() {
    std::chrono::milliseconds pause = kFirstAcceptPause;
    bool failing = false;
    for (;;) {
      Worker& worker = take_next_worker();
      auto [error, socket] = co_await acceptor.async_accept(worker.io, asio::as_tuple(asio::use_awaitable));
      if (error == asio::error::operation_aborted || !acceptor.is_open()) co_return;
      if (error) {
        // Out of descriptors or the like: one line for the whole spell, and
        // longer pauses while it lasts, so that the failures cost nothing.
        if (!failing) log::get("tarn_server")->warn("accept failed: {}; pausing", error.message());
        failing = true;
        asio::steady_timer timer(accept_io, pause);
        co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
        pause = std::min<std::chrono::milliseconds>(pause * 2, kLastAcceptPause);
        continue;
      }
      if (failing) log::get("tarn_server")->info("accepting again");
      failing = false;
      pause = kFirstAcceptPause;
      admit(worker, std::move(socket));
    }
  }

  // Starts the connection when its peer and the server are below their caps;
  // dropping the socket refuses it.
  void admit(Worker& worker, tcp::socket socket) {
    boost::system::error_code error;
    const tcp::endpoint peer = socket.remote_endpoint(error);
    if (error) return;
    std::optional<ConnectionSlot> slot = admission->admit(peer.address());
    if (!slot) return;
    // Answers and frames are whole writes that the peer waits for: Nagle's
    // delay would hold each one back for the previous one's acknowledgement.
    socket.set_option(tcp::no_delay(true), error);
    worker.connections.add();
    asio::co_spawn(worker.io, run_connection(worker, std::move(socket), std::move(*slot)), log_task_failure);
  }

  // Asks every worker to finish: idle connections end now, the others after
  // their current answer.
  static void begin_stop(Worker& worker) {
    worker.stopping = true;
    for (auto& [key, stream] : worker.reading) stream->cancel();
  }
};

HttpServer::HttpServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

HttpServer::~HttpServer() { stop(); }

Result<std::shared_ptr<HttpServer>, std::string> HttpServer::bind(std::shared_ptr<Tarn> tarn,
                                                                  const asio::ip::address& bind,
                                                                  const std::vector<std::uint16_t>& ports,
                                                                  const ConnectionLimits& limits) {
  const std::size_t total = limits.total.value_or(connection_cap_for(raise_descriptor_limit()));
  auto impl = std::make_unique<Impl>(std::move(tarn), std::make_shared<ConnectionAdmission>(limits.per_peer, total));
  std::string last_error = "no port to bind";
  bool bound = false;
  for (const std::uint16_t port : ports) {
    boost::system::error_code error;
    tcp::acceptor& acceptor = impl->acceptor;
    acceptor.open(bind.is_v6() ? tcp::v6() : tcp::v4(), error);
    if (!error) prepare_listen_socket(acceptor, error);
    if (!error) acceptor.bind({bind, port}, error);
    if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (!error) {
      bound = true;
      break;
    }
    boost::system::error_code ignored;
    acceptor.close(ignored);
    last_error = error.message();
    log::get("tarn_server")->info("port {} unavailable: {}", port, last_error);
  }
  if (!bound) return last_error;
  for (std::size_t number = 1; number <= kWorkers; ++number) {
    impl->workers.push_back(std::make_unique<Worker>(impl->tarn, number, impl->files));
  }
  return std::shared_ptr<HttpServer>(new HttpServer(std::move(impl)));
}

asio::ip::address HttpServer::local_address() const {
  boost::system::error_code ignored;
  return impl_->acceptor.local_endpoint(ignored).address();
}

std::uint16_t HttpServer::local_port() const {
  boost::system::error_code ignored;
  return impl_->acceptor.local_endpoint(ignored).port();
}

asio::any_io_executor HttpServer::acceptor_executor() const { return impl_->accept_io.get_executor(); }

BlockingExecutor HttpServer::blocking_executor() const { return impl_->workers.front()->blocking->get_executor(); }

void HttpServer::run_acceptor() {
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->stopped) return;
    impl_->accepting = true;
  }
  // The loop ends with the accepting, whatever else runs on it.
  asio::co_spawn(impl_->accept_io, impl_->accept_loop(), [impl = impl_.get()](std::exception_ptr failure) {
    log_task_failure(failure);
    impl->accept_io.stop();
  });
  impl_->accept_io.run();
  std::lock_guard lock(impl_->mutex);
  impl_->accepting = false;
  impl_->acceptor_done.notify_all();
}

void HttpServer::stop() {
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->stopped) return;
    impl_->stopped = true;
  }
  const auto deadline = std::chrono::steady_clock::now() + kStopGrace;
  asio::post(impl_->accept_io, [impl = impl_.get()] {
    boost::system::error_code ignored;
    impl->acceptor.close(ignored);
  });
  {
    std::unique_lock lock(impl_->mutex);
    if (!impl_->acceptor_done.wait_until(lock, deadline, [&] { return !impl_->accepting; })) {
      impl_->accept_io.stop();
      impl_->acceptor_done.wait(lock, [&] { return !impl_->accepting; });
    }
  }
  for (auto& worker : impl_->workers) asio::post(worker->io, [&worker = *worker] { Impl::begin_stop(worker); });
  for (auto& worker : impl_->workers) worker->connections.wait_none_until(deadline);
  for (auto& worker : impl_->workers) worker->halt();
}

}  // namespace tarn::server
