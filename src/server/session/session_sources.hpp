// The five sources a device session's streaming loop serves, and the one wait
// over them: the socket's incoming items, the core's view, finished commands,
// the revoke signal and the heartbeat.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/steady_timer.hpp>

#include "common/channel.hpp"
#include "common/interval.hpp"
#include "common/oneshot.hpp"
#include "common/random_index.hpp"
#include "common/watch.hpp"
#include "core/view/state.hpp"
#include "server/session/command_task.hpp"
#include "server/session/session_registry.hpp"
#include "server/http/socket.hpp"

namespace tarn::server {

// One item from the socket; none once the pump has ended.
struct IncomingItem {
  std::optional<InboundFrame> frame;
};
// The core published a view not yet seen, or its publication ended.
struct ViewChanged {};
// The device was revoked, or its registry entry let go of the signal.
struct RevokeSignalled {};
struct HeartbeatTick {};

using SessionEvent = std::variant<IncomingItem, ViewChanged, CommandOutcome, RevokeSignalled, HeartbeatTick>;

inline constexpr std::size_t kSessionSourceCount = std::variant_size_v<SessionEvent>;

class SessionSources {
 public:
  // Creates the result channel and the heartbeat, whose first tick falls due
  // one period from now; missed ticks come one after another. `executor` is
  // the session's thread: it must run one handler at a time (a loop on one
  // thread, or a strand), since a source's wake-up and the session's next
  // wait meet on one timer.
  SessionSources(boost::asio::any_io_executor executor, Receiver<InboundFrame>& inbound,
                 tarn::WatchReceiver<core::State>& view, OneshotReceiver<CloseSignal> close_signal,
                 IntervalClock::duration heartbeat_period, PickIndex pick_start = {});

  // Withdraws the waits still pending on the sources.
  ~SessionSources();
  SessionSources(const SessionSources&) = delete;
  SessionSources& operator=(const SessionSources&) = delete;

  // A sending half of the result channel for one more command task.
  Sender<CommandOutcome> result_sender() const { return result_sender_; }

  // The next event: every source is asked, from a randomly chosen one on,
  // whether it has something; when none has, a wait until one may, and the
  // round starts again. Nothing is taken while waiting, so a source that
  // becomes ready in the same turn as another keeps its item for later.
  boost::asio::awaitable<SessionEvent> next_session_event();

 private:
  using ResultChannel = std::pair<Sender<CommandOutcome>, Receiver<CommandOutcome>>;

  // The sources with a wait of their own; the heartbeat is a due time.
  static constexpr std::size_t kWaitedSources = kSessionSourceCount - 1;

  // What a source's wait shares with the session. The waits stay pending
  // from one call to the next, and one withdrawn at the end completes later,
  // so this outlives the sources: `wake` is then null. The signals withdraw
  // the waits and must outlive them too.
  struct Wakeup {
    boost::asio::steady_timer* wake = nullptr;
    std::array<bool, kWaitedSources> pending{};
    bool revoked = false;  // the signal is taken when it fires; this keeps it
    std::array<boost::asio::cancellation_signal, kWaitedSources> withdraw;
  };
  struct SourceReady;

  SessionSources(ResultChannel results, boost::asio::any_io_executor executor, Receiver<InboundFrame>& inbound,
                 tarn::WatchReceiver<core::State>& view, OneshotReceiver<CloseSignal> close_signal,
                 IntervalClock::duration heartbeat_period, PickIndex pick_start);

  std::optional<SessionEvent> poll(std::size_t source, IntervalClock::time_point now);
  void start_wait(std::size_t source);

  Receiver<InboundFrame>& inbound_;
  tarn::WatchReceiver<core::State>& view_;
  Sender<CommandOutcome> result_sender_;
  Receiver<CommandOutcome> results_;
  OneshotReceiver<CloseSignal> close_signal_;
  Interval heartbeat_;
  // Runs until the heartbeat is due; a source that becomes ready cuts it short.
  boost::asio::steady_timer wake_;
  std::shared_ptr<Wakeup> wakeup_;
  PickIndex pick_start_;
};

}  // namespace tarn::server
