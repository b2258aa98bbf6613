// The wait of the core's main task. Nothing here takes a value while waiting:
// the channels and intervals are only asked whether they would give one
// (`wait_ready`, the earliest due tick), and every result is taken by the
// poll, one per turn, so an abandoned wait loses nothing.
//
// The waits ring a doorbell on the task's own executor, which resumes the task
// in place: an event written by the supervisor on that executor reaches the
// loop on the same thread. A channel's readiness wait stays armed across
// turns until it rings, so a steady stream of one source costs one arming
// per value, not one per source.
#include "core/engine/core_sources.hpp"

#include <algorithm>

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace tarn::core {
namespace {

namespace asio = boost::asio;

constexpr std::size_t kEventsSource = 0;
constexpr std::size_t kCommandsSource = 1;
constexpr std::size_t kNamesSource = 2;
constexpr std::size_t kFirstTickSource = 3;
constexpr std::size_t kChannelCount = 3;

IntervalOptions ticks_at_once_and_skip() { return IntervalOptions{MissedTicks::skip, IntervalClock::duration::zero()}; }

}  // namespace

// Shared with the pending waits, which keep it alive until they have rung or
// been cancelled; touched only on the task's executor (one thread or strand).
struct CoreSources::Doorbell {
  explicit Doorbell(asio::any_io_executor executor) : executor(executor), timer(std::move(executor)) {}

  // Resumes the waiting task, if it waits.
  void ring() {
    if (!waiter) return;
    auto resume = std::move(*waiter);
    waiter.reset();
    asio::dispatch(executor, std::move(resume));
  }

  asio::any_io_executor executor;
  asio::steady_timer timer;
  bool timer_armed = false;
  std::array<bool, kChannelCount> channel_armed{};
  std::array<asio::cancellation_signal, kChannelCount> cancel;
  std::optional<asio::any_completion_handler<void()>> waiter;
};

CoreSources::CoreSources(asio::any_io_executor executor, lcu::LcuEventReceiver events,
                         Receiver<CommandRequest> commands, NamesReceiver names, const CoreTimings& timings,
                         PickIndex pick_start)
    : events_(std::move(events)),
      commands_(std::move(commands)),
      names_(std::move(names)),
      intervals_{Interval(executor, timings.game_time, ticks_at_once_and_skip()),
                 Interval(executor, timings.chat, ticks_at_once_and_skip()),
                 Interval(executor, timings.lobby_resync, ticks_at_once_and_skip())},
      pick_start_(pick_start ? std::move(pick_start) : PickIndex(UniformIndex())),
      bell_(std::make_shared<Doorbell>(std::move(executor))) {}

CoreSources::~CoreSources() {
  // The pending waits complete as cancelled and let go of the doorbell.
  for (std::size_t i = 0; i < kChannelCount; ++i) {
    if (bell_->channel_armed[i]) bell_->cancel[i].emit(asio::cancellation_type::all);
  }
  bell_->timer.cancel();
}

std::optional<CoreEvent> CoreSources::poll(std::size_t source, IntervalClock::time_point now, bool& names_enabled) {
  switch (source) {
    case kEventsSource: {
      auto received = events_.try_receive();
      if (received.status == ReceiveStatus::empty) return std::nullopt;
      return CoreEvent(LcuEventArrived{std::move(received.value)});
    }
    case kCommandsSource: {
      auto received = commands_.try_receive();
      if (received.status == ReceiveStatus::empty) return std::nullopt;
      return CoreEvent(CommandArrived{std::move(received.value)});
    }
    case kNamesSource: {
      if (!names_enabled) return std::nullopt;
      auto received = names_.try_receive();
      if (received.status == ReceiveStatus::closed) names_enabled = false;
      if (received.status != ReceiveStatus::received) return std::nullopt;
      return CoreEvent(SummonerNameArrived{std::move(*received.value)});
    }
    default: {
      const std::size_t tick = source - kFirstTickSource;
      if (!intervals_[tick].try_tick(now)) return std::nullopt;
      if (tick == 0) return CoreEvent(GameTimeTick{});
      if (tick == 1) return CoreEvent(ChatTick{});
      return CoreEvent(LobbyResyncTick{});
    }
  }
}

void CoreSources::arm(bool names_enabled) {
  const std::shared_ptr<Doorbell>& bell = bell_;
  auto arm_channel = [&](std::size_t index, auto& receiver) {
    if (bell->channel_armed[index]) return;
    bell->channel_armed[index] = true;
    auto rang = [bell, index](boost::system::error_code) {
      bell->channel_armed[index] = false;
      bell->ring();
    };
    receiver.async_wait_ready(
        asio::bind_cancellation_slot(bell->cancel[index].slot(), asio::bind_executor(bell->executor, std::move(rang))));
  };
  arm_channel(kEventsSource, events_);
  arm_channel(kCommandsSource, commands_);
  if (names_enabled) arm_channel(kNamesSource, names_);

  // The earliest due tick rings once; a timer armed for an earlier moment
  // rings first and is armed again then, since due times only move on.
  if (!bell->timer_armed) {
    const auto earliest = std::min({intervals_[0].due(), intervals_[1].due(), intervals_[2].due()});
    bell->timer_armed = true;
    bell->timer.expires_at(earliest);
    auto rang = [bell](boost::system::error_code) {
      bell->timer_armed = false;
      bell->ring();
    };
    bell->timer.async_wait(asio::bind_executor(bell->executor, std::move(rang)));
  }
}

namespace {

// Waits until the doorbell rings.
template <class Bell>
asio::awaitable<void> wait_for(const std::shared_ptr<Bell>& bell) {
  auto initiate = [bell](auto handler) { bell->waiter.emplace(std::move(handler)); };
  auto rung = asio::async_initiate<decltype(asio::use_awaitable), void()>(std::move(initiate), asio::use_awaitable);
  co_await std::move(rung);
}

}  // namespace

asio::awaitable<CoreEvent> CoreSources::next_core_event() {
  bool names_enabled = true;
  for (;;) {
    const std::size_t start = pick_start_(kSourceCount) % kSourceCount;
    const auto now = IntervalClock::now();
    for (std::size_t step = 0; step < kSourceCount; ++step) {
      auto event = poll((start + step) % kSourceCount, now, names_enabled);
      if (event) co_return std::move(*event);
    }
    // Only the name channel can be disabled: a closed event or command
    // channel is a result, and ticks never stop, so something always wakes us.
    arm(names_enabled);
    co_await wait_for(bell_);
  }
}

}  // namespace tarn::core
