// The session's wait. The channels and the view are only asked whether they
// would give something (`try_receive`, `has_changed`) and waited on for
// readiness, never read by a wait: an item a wait had taken while the session
// was busy elsewhere would have to be kept aside, and one lost would break the
// device's nonce sequence.
//
// Each source's wait stays pending until its source is ready, across calls;
// only the waits that completed are started again. A ready source cuts short
// the one timer the session sleeps on, which otherwise runs until the
// heartbeat is due. Nothing is cancelled while the session runs, so an event
// costs one completion and one new wait, whatever the number of sources.
#include "server/session/session_sources.hpp"

#include <tuple>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace tarn::server {
namespace {

namespace asio = boost::asio;

constexpr std::size_t kIncomingSource = 0;
constexpr std::size_t kViewSource = 1;
constexpr std::size_t kResultSource = 2;
constexpr std::size_t kRevokeSource = 3;

}  // namespace

// The completion of one source's wait, on the session's thread.
struct SessionSources::SourceReady {
  std::shared_ptr<Wakeup> wakeup;
  std::size_t source;

  template <class... Results>
  void operator()(boost::system::error_code error, Results&&...) const {
    wakeup->pending[source] = false;
    // The only wait that takes something: a signal it took is kept here.
    // Fired or dropped, both mean the session must end.
    if (source == kRevokeSource && !error) wakeup->revoked = true;
    if (wakeup->wake) wakeup->wake->cancel();
  }
};

SessionSources::SessionSources(asio::any_io_executor executor, Receiver<InboundFrame>& inbound,
                               tarn::WatchReceiver<core::State>& view, OneshotReceiver<CloseSignal> close_signal,
                               IntervalClock::duration heartbeat_period, PickIndex pick_start)
    : SessionSources(make_channel<CommandOutcome>(kResultCapacity), std::move(executor), inbound, view,
                     std::move(close_signal), heartbeat_period, std::move(pick_start)) {}

SessionSources::SessionSources(ResultChannel results, asio::any_io_executor executor, Receiver<InboundFrame>& inbound,
                               tarn::WatchReceiver<core::State>& view, OneshotReceiver<CloseSignal> close_signal,
                               IntervalClock::duration heartbeat_period, PickIndex pick_start)
    : inbound_(inbound),
      view_(view),
      result_sender_(std::move(results.first)),
      results_(std::move(results.second)),
      close_signal_(std::move(close_signal)),
      heartbeat_(executor, heartbeat_period, IntervalOptions{MissedTicks::burst, heartbeat_period}),
      wake_(executor),
      wakeup_(std::make_shared<Wakeup>()),
      pick_start_(pick_start ? std::move(pick_start) : PickIndex(UniformIndex())) {
  wakeup_->wake = &wake_;
}

SessionSources::~SessionSources() {
  wakeup_->wake = nullptr;
  for (std::size_t source = 0; source < kWaitedSources; ++source) {
    if (wakeup_->pending[source]) wakeup_->withdraw[source].emit(asio::cancellation_type::terminal);
  }
}

std::optional<SessionEvent> SessionSources::poll(std::size_t source, IntervalClock::time_point now) {
  switch (source) {
    case kIncomingSource: {
      auto received = inbound_.try_receive();
      if (received.status == ReceiveStatus::empty) return std::nullopt;
      return IncomingItem{std::move(received.value)};
    }
    case kViewSource:
      if (!view_.has_changed() && !view_.is_closed()) return std::nullopt;
      return ViewChanged{};
    case kResultSource: {
      // The session holds a sender, so the channel never closes under it.
      auto received = results_.try_receive();
      if (received.status != ReceiveStatus::received) return std::nullopt;
      return std::move(*received.value);
    }
    case kRevokeSource:
      // Asked here too, not only latched by a wait, so that a device that
      // keeps its frames coming cannot hold off its own revocation.
      if (!wakeup_->revoked && !close_signal_.settled()) return std::nullopt;
      return RevokeSignalled{};
    default:
      if (!heartbeat_.try_tick(now)) return std::nullopt;
      return HeartbeatTick{};
  }
}

// The channels and the view complete a wait on its handler's executor: bound
// to the session's, the wake-ups stay on the session's thread.
void SessionSources::start_wait(std::size_t source) {
  wakeup_->pending[source] = true;
  auto ready = asio::bind_executor(
      wake_.get_executor(), asio::bind_cancellation_slot(wakeup_->withdraw[source].slot(), SourceReady{wakeup_, source}));
  switch (source) {
    case kIncomingSource:
      inbound_.async_wait_ready(std::move(ready));
      break;
    case kViewSource:
      view_.async_changed(std::move(ready));
      break;
    case kResultSource:
      results_.async_wait_ready(std::move(ready));
      break;
    default:
      close_signal_.async_receive(std::move(ready));
      break;
  }
}

asio::awaitable<SessionEvent> SessionSources::next_session_event() {
  for (;;) {
    const std::size_t start = pick_start_(kSessionSourceCount) % kSessionSourceCount;
    const auto now = IntervalClock::now();
    for (std::size_t step = 0; step < kSessionSourceCount; ++step) {
      auto event = poll((start + step) % kSessionSourceCount, now);
      if (event) co_return std::move(*event);
    }
    // A wait started on a source that is ready already completes only after
    // this coroutine sleeps, so its wake-up cannot come too early to count.
    for (std::size_t source = 0; source < kWaitedSources; ++source) {
      if (!wakeup_->pending[source] && !(source == kRevokeSource && wakeup_->revoked)) start_wait(source);
    }
    wake_.expires_at(heartbeat_.due());
    // Cut short or run out: either way the sources are asked again.
    auto [ignored] = co_await wake_.async_wait(asio::as_tuple(asio::use_awaitable));
    std::ignore = ignored;
  }
}

}  // namespace tarn::server
