// A fake League client for tests: an in-process server on 127.0.0.1 with the
// REST API's basic authentication and scripted answers, the event WebSocket
// at "/", logs of what it received and counters of its connections. It runs
// on a thread of its own; every member may be called from the test's thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "lcu/credentials.hpp"
#include "support/test_certs.hpp"

namespace tarn::testing {

using Headers = std::vector<std::pair<std::string, std::string>>;

// One scripted answer.
struct FakeAnswer {
  std::uint16_t status = 200;
  // Sent as is, any bytes; Content-Length is set from it.
  std::string body;
  Headers headers;
  // Nothing is sent before this has passed.
  std::chrono::milliseconds delay{0};
  // The head and the body go out, but the head announces more body than
  // that, so the answer never completes; the connection is held open.
  bool stall_body = false;
  // As above, but the connection closes once the short body is out.
  bool cut_body = false;
};

// An answer of a status with a body: respond(404, R"({"message":"x"})").
FakeAnswer respond(std::uint16_t status, std::string body = {});

// A request as it arrived.
struct ReceivedRequest {
  std::string method;
  std::string target;  // path and query as sent
  Headers headers;     // in the order sent
  std::string body;

  // The first header of that name (any case), or none.
  std::optional<std::string> header(std::string_view name) const;
};

// A frame the event WebSocket's client sent.
struct ReceivedFrame {
  enum class Kind { Text, Binary, Ping, Pong, Close };
  Kind kind;
  std::string payload;  // for Close: the reason

  friend bool operator==(const ReceivedFrame&, const ReceivedFrame&) = default;
};

struct FakeLcuOptions {
  bool tls = true;
  ServerCertificate certificate = ServerCertificate::CommonNameOnly;
  // The password of the basic authentication; none accepts any request
  // (the Live Client Data API asks for no credentials).
  std::optional<std::string> token = std::string("fake-lcu-token");
  // 0 lets the system pick a free port; the same port is kept across restarts.
  std::uint16_t port = 0;
  // Pushed messages go out as one frame each, or, when this is set, in
  // continuation frames of at most this many bytes (at least 8).
  std::size_t event_fragment_bytes = 0;
};

class FakeLcu {
 public:
  using Responder = std::function<FakeAnswer(const ReceivedRequest&)>;

  explicit FakeLcu(FakeLcuOptions options = {});
  ~FakeLcu();
  FakeLcu(const FakeLcu&) = delete;
  FakeLcu& operator=(const FakeLcu&) = delete;

  std::uint16_t port() const { return port_; }
  // "https://127.0.0.1:{port}" (or "http://…").
  std::string base_url() const;
  // The root certificate that clients must trust to accept this server.
  const std::string& root_pem() const { return authority_.root_pem(); }
  // base_url and the token (empty when none is asked for).
  lcu::Credentials credentials() const;

  // Answers, matched by method and exact target (path and query). Answers
  // queued by answer_once come first, in order, one per request; then the
  // standing answer. Without either, a write (POST, PUT, PATCH, DELETE) is
  // answered 204 without a body, anything else 404 with a JSON body.
  void answer(std::string method, std::string target, FakeAnswer answer);
  void answer(std::string method, std::string target, Responder responder);
  void answer_once(std::string method, std::string target, FakeAnswer answer);

  // Every request received so far, refused ones included, oldest first, with
  // its target and body bytes exactly as they arrived.
  std::vector<ReceivedRequest> requests() const;
  void clear_requests();
  bool wait_for_requests(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

  // Accepted TCP connections and completed TLS handshakes since construction.
  std::size_t connections() const;
  std::size_t handshakes() const;
  // The server name each TLS client indicated, in handshake order; empty when none.
  std::vector<std::string> server_names() const;

  // The event WebSocket at "/". Pushed frames go to the connected client, in
  // order; frames pushed while none is connected wait for the next one.
  bool wait_for_event_client(std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
  void push_text(std::string text);
  void push_binary(std::string bytes);
  void push_ping(std::string payload = {});
  void push_close(std::uint16_t code = 1000, std::string reason = {});
  // Closes the client's socket without a close frame.
  void drop_event_client();
  // Writes bytes on the socket outside any frame, e.g. a frame with a
  // reserved opcode that the client must refuse.
  void push_raw(std::string bytes);
  // WebSocket sessions accepted since construction.
  std::size_t event_connections() const;
  // The frames of the latest session, in arrival order.
  std::vector<ReceivedFrame> event_frames() const;
  bool wait_for_event_frames(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
  // Whether the latest session's first frame was exactly [5,"OnJsonApiEvent"].
  bool subscribed() const;

  // Stops listening and closes every connection; start() listens again on the same port.
  void stop();
  void start();

 private:
  struct Server;
  struct Script {
    std::vector<FakeAnswer> once;  // front first
    Responder standing;
  };

  FakeAnswer answer_for(const ReceivedRequest& request);
  void record(ReceivedRequest request);
  void record_frame(ReceivedFrame frame);
  // Changes the logs and counters under the lock and wakes the waiters.
  template <class Change>
  void update(Change change);
  template <class Predicate>
  bool wait(std::chrono::milliseconds timeout, Predicate predicate) const;

  const FakeLcuOptions options_;
  const TestAuthority authority_;
  std::uint16_t port_ = 0;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::map<std::string, Script> scripts_;
  std::vector<ReceivedRequest> requests_;
  std::vector<ReceivedFrame> frames_;
  std::size_t connections_ = 0;
  std::size_t handshakes_ = 0;
  std::vector<std::string> server_names_;
  std::size_t event_connections_ = 0;
  bool event_client_open_ = false;

  std::unique_ptr<Server> server_;  // the listener and its thread; declared last, stopped first
};

// Runs a coroutine on the io_context until it completes and returns its
// result; the context is restarted afterwards so that it can be used again.
template <class T>
T run_on(boost::asio::io_context& io, boost::asio::awaitable<T> task) {
  auto result = boost::asio::co_spawn(io, std::move(task), boost::asio::use_future);
  io.restart();
  io.run();
  return result.get();
}

}  // namespace tarn::testing
