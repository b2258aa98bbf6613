// The supervisor loop, one session per connection, and the readiness probe.
#include "lcu/supervisor.hpp"

#include <optional>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "common/log.hpp"
#include "lcu/discovery.hpp"
#include "lcu/event_stream.hpp"
#include "lcu/tls.hpp"

namespace tarn::lcu {
namespace {

namespace asio = boost::asio;

constexpr std::string_view kReadinessPath = "/lol-gameflow/v1/gameflow-phase";

log::Logger logger() { return log::get("tarn_lcu::supervisor"); }

asio::awaitable<void> sleep_for(std::chrono::milliseconds duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await timer.async_wait(asio::use_awaitable);
}

// The search runs on the blocking executor, so it does not hold up the supervisor's own; an empty
// result sends the loop straight to its pause.
asio::awaitable<std::optional<Credentials>> discover_on(BlockingExecutor blocking) {
  try {
    co_return co_await run_blocking(blocking, [] { return discover(); });
  } catch (const std::exception&) {
    // A failed discovery task counts as no client found.
    co_return std::nullopt;
  }
}

// Logs a failed session unless it failed exactly like the one before.
void report_failure(const LcuError& error, std::optional<std::string>& remembered) {
  // The whole text is compared with the last one logged: failures A, A, B, A log three lines, the
  // second A being skipped. A session that succeeds clears the memory in run_supervisor, so the
  // same failure is logged again afterwards.
  std::string text = error.to_string();
  if (remembered == text) return;
  if (error.kind() == LcuError::Kind::Http) {
    logger()->info("League client not ready yet: {}", text);
  } else {
    logger()->warn("League client connection failed: {}", text);
  }
  remembered = std::move(text);
}

EventFilter filter_from(const SupervisorConfig& config) {
  return EventFilter{config.uris, config.prefixes, config.record_prefixes, config.recorder};
}

}  // namespace

asio::awaitable<LcuResult<void>> wait_until_ready(const LcuClient& client, int attempts,
                                                  std::chrono::milliseconds interval) {
  // Each "not yet" is followed by a pause, the last one too: 60 attempts 1000 ms apart give up
  // after at least 60 seconds. Zero attempts fail at once without a request.
  for (int attempt = 0; attempt < attempts; ++attempt) {
    auto answer = co_await client.get(std::string(kReadinessPath));
    if (answer && answer->has_value()) co_return LcuResult<void>();
    // 404 and other statuses mean "not yet"; anything else ends the probe.
    if (!answer && answer.error().kind() != LcuError::Kind::Status) co_return answer.error();
    co_await sleep_for(interval);
  }
  co_return LcuError::other("League client API never became ready");
}

// The references must stay valid until the coroutine ends; run_supervisor awaits it in place and
// owns what they refer to. Errors are returned only before Connected is sent; after that, a lost
// connection counts as a success.
asio::awaitable<LcuResult<void>> run_session(const SupervisorConfig& config, const LeagueTrust& trust,
                                             const Credentials& credentials, LcuEventSender& sender) {
  auto client = LcuClient::create(credentials, config.recorder, trust, config.client_options.time_limit);
  if (!client) co_return client.error();

  if (auto ready = co_await wait_until_ready(*client, config.probe_attempts, config.probe_interval); !ready) {
    co_return ready.error();
  }

  // The socket is opened before Connected is sent, so the receiver never hears of a connection
  // whose event stream failed to open.
  auto stream = co_await EventStream::connect(credentials, filter_from(config), trust, config.executor_threads);
  if (!stream) co_return stream.error();

  logger()->info(log::with_fields("connected to League client", {{"creds", to_debug_string(credentials)}}));
  if (config.recorder) config.recorder->connected();
  // Events are built as named values before they are sent: GCC 12 miscompiles
  // aggregate temporaries inside co_await expressions.
  LcuEvent connected = Connected{std::move(*client), credentials};
  // A failed send means the receiver is gone; the session ends as a success, and the loop test in
  // run_supervisor then stops the task.
  if (!co_await sender.send(std::move(connected))) co_return LcuResult<void>();

  for (;;) {
    auto next = co_await stream->next();
    if (!next) {
      logger()->info("League client closed the connection: {}", next.error().to_string());
      break;
    }
    // An empty value ends the stream without an error; like an error or a failed send, it leads to
    // the Disconnected below.
    if (!next->has_value()) break;
    if (!co_await sender.send(std::move(**next))) break;
  }

  logger()->info("League client disconnected");
  if (config.recorder) config.recorder->disconnected();
  LcuEvent disconnected = Disconnected{};
  co_await sender.send(std::move(disconnected));
  co_return LcuResult<void>();
}

asio::awaitable<void> run_supervisor(SupervisorConfig config, LcuEventSender sender, BlockingExecutor blocking) {
  std::optional<std::string> remembered_error;
  // Built once: every session's REST client and event socket share its context.
  const LeagueTrust trust(config.client_options.trust_anchor_pem);
  while (!sender.is_closed()) {
    if (auto credentials = co_await discover_on(blocking)) {
      auto session = co_await run_session(config, trust, *credentials, sender);
      if (session) {
        remembered_error.reset();
      } else {
        report_failure(session.error(), remembered_error);
      }
    }
    // Reached after a failed search, a failed session and a finished one alike, so the loop never
    // spins. A receiver dropped during the pause is noticed right after it.
    co_await sleep_for(config.retry);
  }
}

LcuEventReceiver spawn_supervisor(asio::any_io_executor executor, BlockingExecutor blocking,
                                  SupervisorConfig config) {
  auto [sender, receiver] = make_channel<LcuEvent>(kLcuEventCapacity);
  // The configuration and the sender move into the coroutine's own frame, because the detached
  // task outlives this call.
  asio::co_spawn(executor, run_supervisor(std::move(config), std::move(sender), blocking),
                 [](std::exception_ptr failure) {
                   if (!failure) return;
                   try {
                     std::rethrow_exception(failure);
                   } catch (const std::exception& ex) {
                     logger()->warn("supervisor stopped: {}", ex.what());
                   }
                 });
  // A structured binding is not moved implicitly on return, so the move is spelled out.
  return std::move(receiver);
}

}  // namespace tarn::lcu
