// The relay client's attempts and its back-off, the control loop, and the
// relayed sessions it opens. Everything runs on the server thread's event
// loop; the sessions are tasks of their own and outlive the control
// connection that asked for them.
#include "server/relay/relay_client.hpp"

#include <functional>
#include <tuple>
#include <utility>

#include <fmt/format.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include "common/log.hpp"
#include "server/http/socket_frames.hpp"
#include "crypto/handshakes.hpp"
#include "server/pairing/pair.hpp"
#include "server/relay/relay_backoff.hpp"
#include "server/relay/relay_url.hpp"
#include "server/relay/relayed_socket.hpp"
#include "server/session/session.hpp"

namespace tarn::server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using Clock = std::chrono::steady_clock;

// Keeps the desktop registered with the relay by looping: attempt, publish the status, wait,
// attempt again. Within an attempt the order is fixed: connect, hello, challenge, answer,
// registration, and only then are open messages served, each by a spawned session with a WebSocket
// of its own. Attempts and sessions share one constant context, which stays alive as long as any
// of them holds it.
log::Logger logger() { return log::get("tarn_server::relay"); }

void log_task_failure(std::string_view task, std::exception_ptr failure) {
  // The completion handler also runs when a task ends normally, with a null pointer, which must
  // not be rethrown.
  if (!failure) return;
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    logger()->warn("{} failed: {}", task, e.what());
  } catch (...) {
    logger()->warn("{} failed", task);
  }
}

// Cuts the control connection when no frame came within the wait; every ping
// or pong moves the deadline on. Shared with its timer's handler, which may
// run after the attempt has ended.
class ChallengeDeadline : public std::enable_shared_from_this<ChallengeDeadline> {
 public:
  ChallengeDeadline(asio::any_io_executor executor, Clock::duration wait, std::weak_ptr<RelayWebSocket> control)
      : timer_(std::move(executor)), wait_(wait), control_(std::move(control)) {}

  // Separate from the constructor because arm() calls shared_from_this(), which works only once a
  // shared_ptr owns the object.
  void start() {
    deadline_ = Clock::now() + wait_;
    arm();
  }
  // Moves the deadline but leaves the timer alone; the handler arms again when it wakes too early.
  // With a wait of 10 s and a ping at 6 s, it wakes at 10 s, finds the deadline at 16 s and sleeps
  // on until then.
  void push_back() { deadline_ = Clock::now() + wait_; }
  void stop() {
    // Cancelling is not enough: a handler already queued by an expired timer still runs without an
    // error, and only this flag keeps it from cutting a connection whose challenge has arrived.
    stopped_ = true;
    timer_.cancel();
  }

 private:
  void arm() {
    timer_.expires_at(deadline_);
    // The handler owns a reference, so the members it reads are still there if it runs after
    // read_challenge has returned.
    timer_.async_wait([self = shared_from_this()](boost::system::error_code error) {
      if (error || self->stopped_) return;
      if (Clock::now() < self->deadline_) {
        self->arm();
        return;
      }
      if (auto control = self->control_.lock()) control->cut();
    });
  }

  asio::steady_timer timer_;
  Clock::duration wait_;
  // Weak, so a pending timer does not keep a finished control connection alive.
  std::weak_ptr<RelayWebSocket> control_;
  Clock::time_point deadline_{};
  bool stopped_ = false;
};

// The challenge: the first data frame, which must be binary and come within
// the wait. Nothing for anything else.
asio::awaitable<std::optional<crypto::Bytes>> read_challenge(const std::shared_ptr<RelayWebSocket>& control,
                                                             Clock::duration wait) {
  auto deadline = std::make_shared<ChallengeDeadline>(control->executor(), wait, control);
  // Pings and pongs are not data frames, so they reach the deadline through this hook while the
  // single read below stays pending.
  control->on_control([deadline](RelayWebSocket::ControlFrame kind) {
    if (kind == RelayWebSocket::ControlFrame::Ping || kind == RelayWebSocket::ControlFrame::Pong) deadline->push_back();
  });
  deadline->start();
  beast::flat_buffer buffer;
  const RelayWebSocket::Read read = co_await control->read(buffer);
  deadline->stop();
  // Releases the hook's reference to the deadline, which has no part in the rest of the
  // connection.
  control->on_control(nullptr);
  if (read.error || read.text) co_return std::nullopt;
  co_return bytes_of(buffer);
}

// Changes a copy and swaps it in, so a reader holding the old status does not see it change
// underneath. An empty watch starts from a default RelayStatus. Returning true reports a
// modification even when the new values equal the old.
void publish(WatchSender<RelayStatus>& status, const std::function<void(RelayStatus&)>& change) {
  status.send_if_modified([&](std::shared_ptr<const RelayStatus>& current) {
    RelayStatus next = current ? *current : RelayStatus{};
    change(next);
    current = std::make_shared<const RelayStatus>(std::move(next));
    return true;
  });
}

asio::awaitable<void> sleep_for(Clock::duration duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  // as_tuple hands a cancelled wait back as an error value instead of throwing, so the sleep then
  // just ends early.
  auto [error] = co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
  std::ignore = error;
}

}  // namespace

asio::awaitable<std::optional<FromRelay>> next_relay_message(RelayWebSocket& control) {
  beast::flat_buffer buffer;
  for (;;) {
    // The buffer is reused across skipped frames; without this, bytes of a skipped one could end
    // up in front of the next text.
    buffer.clear();
    const RelayWebSocket::Read read = co_await control.read(buffer);
    if (read.error) co_return std::nullopt;
    if (!read.text) continue;
    auto message = parse_from_relay(beast::buffers_to_string(buffer.cdata()));
    if (message) co_return std::move(*message);
    // The description can quote what the relay sent, so control characters are escaped to keep
    // them out of the log.
    logger()->debug("ignoring a relay message: {}", escape_controls(message.error().description));
  }
}

asio::awaitable<RelayOutcome> run_relay_connection(std::shared_ptr<const RelayClientContext> context,
                                                   WatchSender<RelayStatus>& status) {
  const std::string url = relay_control_url(context->relay_url);
  if (!context->tls) co_return RelayOutcome::failed(fmt::format("couldn't reach {}: {}", url, context->tls.error()));
  auto opened = co_await open_relay_websocket(url, *context->tls, context->options.timings.connect_limit);
  if (!opened) co_return RelayOutcome::failed(fmt::format("couldn't reach {}: {}", url, opened.error()));
  // Shared with the challenge's deadline, which may cut it.
  std::shared_ptr<RelayWebSocket> control = std::move(*opened);

  const std::string hello = relay_hello(context->tarn->devices->keypair().public_key);
  const auto hello_error = co_await control->write(asio::buffer(hello), true);
  if (hello_error) co_return RelayOutcome::failed(hello_error.message());

  const auto challenge = co_await read_challenge(control, context->options.timings.challenge_wait);
  if (!challenge) co_return RelayOutcome::failed("the relay sent no challenge");
  auto answer = crypto::answer_relay_challenge(context->tarn->devices->keypair(), *challenge);
  if (!answer) co_return RelayOutcome::failed(fmt::format("challenge: {}", answer.error().to_string()));
  const auto answer_error = co_await control->write(asio::buffer(*answer), false);
  if (answer_error) co_return RelayOutcome::failed(answer_error.message());

  const std::optional<FromRelay> registration = co_await next_relay_message(*control);
  // Looked at before the general check below, so that the relay's own reason reaches the log and
  // the status.
  if (registration && std::holds_alternative<RelayError>(*registration)) {
    const std::string& reason = std::get<RelayError>(*registration).reason;
    co_return RelayOutcome::failed(fmt::format("the relay refused us: {}", escape_controls(reason)));
  }
  // Covers a closed connection and any other readable message. An open that arrives before the
  // registration therefore fails the attempt and starts no session.
  if (!registration || !std::holds_alternative<RelayRegistered>(*registration)) {
    co_return RelayOutcome::failed("the relay didn't confirm the registration");
  }
  logger()->info("registered with the relay at {}", context->relay_url);
  // The last error is cleared only here, so it stays visible through the waits and retries until a
  // registration succeeds.
  publish(status, [](RelayStatus& value) {
    value.connected = true;
    value.last_error.reset();
  });

  const auto executor = co_await asio::this_coro::executor;
  for (;;) {
    std::optional<FromRelay> message = co_await next_relay_message(*control);
    if (!message) co_return RelayOutcome::ended("the relay closed the control socket");
    // An error message counts as a failure and is recorded as the last error, whereas a plain
    // close after registration is an end and leaves the last error empty.
    if (auto* error = std::get_if<RelayError>(&*message)) {
      co_return RelayOutcome::failed(fmt::format("the relay hung up: {}", escape_controls(error->reason)));
    }
    if (auto* open = std::get_if<RelayOpen>(&*message)) {
      // Spawned, not awaited, so the loop goes on reading while the session runs. The session gets
      // its own reference to the context and takes the token out of the message, which is gone
      // after this turn of the loop.
      asio::co_spawn(executor, open_relayed_session(context, std::move(open->token), open->purpose),
                     [](std::exception_ptr failure) { log_task_failure("relayed session", failure); });
    }
    // A further registered message changes nothing.
  }
}

asio::awaitable<void> run_relay_client(std::shared_ptr<const RelayClientContext> context,
                                       WatchSender<RelayStatus> status) {
  // Lives outside the loop because its position in the table must carry over from one attempt to
  // the next.
  RelayBackoff backoff(context->options.timings);
  for (;;) {
    const Clock::time_point start = Clock::now();
    // The attempt borrows the status by reference, which holds because this coroutine owns it and
    // waits here until the attempt is over.
    const RelayOutcome outcome = co_await run_relay_connection(context, status);
    if (outcome.kind == RelayOutcome::Kind::Ended) {
      logger()->info("relay connection ended: {}", outcome.text);
    } else {
      logger()->warn("relay: {}", outcome.text);
      publish(status, [&](RelayStatus& value) {
        value.last_error = outcome.text;
        value.connected = false;
      });
    }
    // Needed for a connection that ended, which did not pass through the failure branch.
    publish(status, [](RelayStatus& value) { value.connected = false; });
    // The time counts from before the connect. With the product's table, three quick failures from
    // the start wait 2, 4 and 8 s; a connection that then holds for ten minutes is retried after 1
    // s.
    co_await sleep_for(backoff.after_attempt(Clock::now() - start));
  }
}

// A failure to open is only logged: the control loop and the published status do not learn of it.
asio::awaitable<void> open_relayed_session(std::shared_ptr<const RelayClientContext> context, std::string token,
                                           RelayPurpose purpose) {
  const std::string url = relay_session_url(context->relay_url, token);
  if (!context->tls) {
    logger()->warn("opening a relayed session: {}", context->tls.error());
    co_return;
  }
  auto opened = co_await open_relay_websocket(url, *context->tls, context->options.timings.connect_limit);
  if (!opened) {
    logger()->warn("opening a relayed session: {}", opened.error());
    co_return;
  }
  Socket socket = wrap_relayed_socket(std::move(*opened));
  logger()->debug(log::with_fields("relayed device connected", {{"purpose", std::string(debug_name(purpose))}}));
  if (purpose == RelayPurpose::Pair) {
    co_await run_pairing_session(context->tarn, std::move(socket), context->blocking);
  } else {
    co_await run_device_session(context->tarn, std::move(socket), context->blocking);
  }
}

void spawn_relay_client(asio::any_io_executor executor, BlockingExecutor blocking, std::string relay_url,
                        std::shared_ptr<Tarn> tarn, RelayOptions options, WatchSender<RelayStatus> status) {
  // Made once, and before options is moved into the context. A failure is not reported here but
  // kept in the context, where each attempt finds it.
  auto tls = RelayTls::make(options.trusted_root_pem);
  auto context = std::make_shared<const RelayClientContext>(
      RelayClientContext{std::move(relay_url), std::move(tarn), std::move(options), std::move(tls), blocking});
  asio::co_spawn(executor, run_relay_client(std::move(context), std::move(status)),
                 [](std::exception_ptr failure) { log_task_failure("relay client", failure); });
}

}  // namespace tarn::server
