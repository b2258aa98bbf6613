// The session's wait. The channels and the view are only asked whether they
// would give something (`try_receive`, `has_changed`) and waited on for
// readiness, never read by the wait itself: Asio ends a wait on several
// operations by cancelling the rest, and an item one of them had already
// taken would be lost, breaking the device's nonce sequence.
#include "server/session/session_sources.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace tarn::server {
namespace {

namespace asio = boost::asio;

constexpr std::size_t kIncomingSource = 0;
constexpr std::size_t kViewSource = 1;
constexpr std::size_t kResultSource = 2;
constexpr std::size_t kRevokeSource = 3;

}  // namespace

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
      heartbeat_timer_(executor),
      pick_start_(pick_start ? std::move(pick_start) : PickIndex(UniformIndex())) {}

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
      if (!revoked_ && !close_signal_.settled()) return std::nullopt;
      return RevokeSignalled{};
    default:
      if (!heartbeat_.try_tick(now)) return std::nullopt;
      return HeartbeatTick{};
  }
}

asio::awaitable<void> SessionSources::wait_for_any() {
  heartbeat_timer_.expires_at(heartbeat_.due());
  // The channels and the view complete a wait on its handler's executor, and
  // a group's handlers have none of their own: bound to the session's, the
  // wake-ups and the group's cancellations stay on the session's thread
  // instead of racing it from the system executor's threads.
  const asio::any_io_executor executor = co_await asio::this_coro::executor;
  auto group = asio::experimental::make_parallel_group(
      asio::bind_executor(executor, inbound_.async_wait_ready(asio::deferred)),
      asio::bind_executor(executor, view_.async_changed(asio::deferred)),
      asio::bind_executor(executor, results_.async_wait_ready(asio::deferred)),
      asio::bind_executor(executor, close_signal_.async_receive(asio::deferred)),
      heartbeat_timer_.async_wait(asio::deferred));
  auto [order, inbound_error, view_error, view_changed, results_error, signal_error, signal, timer_error] =
      co_await group.async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
  // The only wait that takes something: a signal it took is kept here.
  // Fired or dropped, both mean the session must end.
  if (!signal_error) revoked_ = true;
}

asio::awaitable<SessionEvent> SessionSources::next_session_event() {
  for (;;) {
    const std::size_t start = pick_start_(kSessionSourceCount) % kSessionSourceCount;
    const auto now = IntervalClock::now();
    for (std::size_t step = 0; step < kSessionSourceCount; ++step) {
      auto event = poll((start + step) % kSessionSourceCount, now);
      if (event) co_return std::move(*event);
    }
    co_await wait_for_any();
  }
}

}  // namespace tarn::server
