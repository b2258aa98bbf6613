// The core's public face: starting it, and the handle through which the rest
// of the program follows the published State and the connected League client
// and sends device commands.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "common/channel.hpp"
#include "common/oneshot.hpp"
#include "common/random_index.hpp"
#include "common/runtime.hpp"
#include "common/watch.hpp"
#include "core/commands/command.hpp"
#include "core/commands/error.hpp"
#include "core/view/state.hpp"
#include "lcu/client.hpp"
#include "lcu/live.hpp"
#include "lcu/recorder.hpp"

namespace tarn::core {

// The periods of the core's own work. The product keeps the defaults; tests
// run on a shorter clock.
struct CoreTimings {
  std::chrono::milliseconds game_time{3000};
  std::chrono::milliseconds chat{500};
  std::chrono::milliseconds lobby_resync{10000};
  // The least time between the starts of two chat fetches.
  std::chrono::milliseconds chat_spacing{1000};
};

struct CoreOptions {
  // League client path prefixes whose events are only recorded.
  std::vector<std::string> record_prefixes;
  std::shared_ptr<lcu::Recorder> recorder;

  CoreTimings timings;
  // The supervisor's pause between connection attempts, its readiness probe
  // and its REST client's trust anchor and time limit.
  std::chrono::milliseconds retry{2000};
  int probe_attempts = 60;
  std::chrono::milliseconds probe_interval{1000};
  lcu::ClientOptions client_options;
  // Where the game clock is read.
  lcu::LiveClientOptions live;
  // Where the main loop starts each scan of its sources; none draws uniformly.
  PickIndex pick_start;
};

using ClientSlot = std::optional<lcu::LcuClient>;

// A device command on its way to the core, with the channel of its answer.
struct CommandRequest {
  Command cmd;
  OneshotSender<CommandResult> reply;
};

inline constexpr std::size_t kCommandCapacity = 64;

// Copies share the three channels. The handle cannot stop the core: the core
// ends when every copy of `commands` is gone or the supervisor ends.
struct CoreHandle {
  WatchReceiver<State> state;
  WatchReceiver<ClientSlot> client;
  Sender<CommandRequest> commands;

  // Sends the command to the core, waiting while 64 are queued, and waits for
  // its result; "core stopped" when the core is gone or drops the request.
  boost::asio::awaitable<CommandResult> execute(Command cmd) const;
};

// Starts the League client supervisor and the core's main task. The League
// client pipeline (event socket, supervisor, main loop) runs on the runtime's
// serial executor, one thread, so an event reaches the published State
// without changing thread; command tasks and name lookups run on the
// runtime's executor and discovery on its blocking pool. Does not wait and
// does not fail.
CoreHandle start_core(Runtime& runtime, CoreOptions options);

}  // namespace tarn::core
