// The six sources of the core's main task and the one wait over them: the
// League client events, device commands, summoner names and three interval
// timers, each poll starting at a random source and going round once.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <variant>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "common/channel.hpp"
#include "common/interval.hpp"
#include "common/random_index.hpp"
#include "core/engine/core.hpp"

namespace tarn::core {

// One result of the wait, in source order. The channel variants carry none
// when their channel has closed.
struct LcuEventArrived {
  std::optional<lcu::LcuEvent> event;
};
struct CommandArrived {
  std::optional<CommandRequest> request;
};
struct SummonerNameArrived {
  SummonerName name;
};
struct GameTimeTick {};
struct ChatTick {};
struct LobbyResyncTick {};
using CoreEvent = std::variant<LcuEventArrived, CommandArrived, SummonerNameArrived, GameTimeTick, ChatTick,
                               LobbyResyncTick>;

inline constexpr std::size_t kSourceCount = 6;

class CoreSources {
 public:
  // The intervals are created here, in the order game time, chat, lobby
  // resync, each with its first tick due at once and the skip rule.
  // `executor` must be the strand (or single thread) the wait runs on.
  CoreSources(boost::asio::any_io_executor executor, lcu::LcuEventReceiver events, Receiver<CommandRequest> commands,
              NamesReceiver names, const CoreTimings& timings, PickIndex pick_start);
  ~CoreSources();
  CoreSources(const CoreSources&) = delete;
  CoreSources& operator=(const CoreSources&) = delete;

  // The next event: one poll of every enabled source from a random start;
  // when none gives a result, a wait until one may, and a new poll.
  boost::asio::awaitable<CoreEvent> next_core_event();

 private:
  struct Doorbell;

  // One source's result at `now`, if it has one; a closed name channel
  // disables its source instead.
  std::optional<CoreEvent> poll(std::size_t source, IntervalClock::time_point now, bool& names_enabled);
  // Makes sure that every enabled channel and the earliest tick will ring.
  void arm(bool names_enabled);

  lcu::LcuEventReceiver events_;
  Receiver<CommandRequest> commands_;
  NamesReceiver names_;
  std::array<Interval, 3> intervals_;
  PickIndex pick_start_;
  std::shared_ptr<Doorbell> bell_;
};

}  // namespace tarn::core
