// The connection supervisor: one long-running task that finds the League
// client, waits until its API is ready, opens the event stream, announces the
// connection, passes the watched events on in order and starts over after
// every loss, for as long as somebody receives its messages.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "common/channel.hpp"
#include "common/runtime.hpp"
#include "lcu/client.hpp"
#include "lcu/credentials.hpp"
#include "lcu/error.hpp"
#include "lcu/event_frames.hpp"
#include "lcu/event_stream.hpp"
#include "lcu/recorder.hpp"

namespace tarn::lcu {

struct SupervisorConfig {
  // Exact event paths passed on; an empty list passes every event.
  std::vector<std::string> uris;
  // Path prefixes whose events are passed on as well.
  std::vector<std::string> prefixes;
  // Path prefixes whose events are only recorded.
  std::vector<std::string> record_prefixes;
  // The pause that closes every cycle of the supervisor loop.
  std::chrono::milliseconds retry{2000};
  std::shared_ptr<Recorder> recorder;

  // How long the client's API may take to become ready: this many probes,
  // this far apart.
  int probe_attempts = 60;
  std::chrono::milliseconds probe_interval{1000};
  // Trust anchor and time limit of the connection's REST client and socket.
  ClientOptions client_options;
  // The threads of the executor the supervisor is spawned on; one spares the
  // event socket a strand of its own.
  CallerThreads executor_threads = CallerThreads::many;
};

// A connection to the League client was made: its REST client and the
// credentials it was made with.
struct Connected {
  LcuClient client;
  Credentials credentials;
};

// The connection that `Connected` announced has ended.
struct Disconnected {};

using LcuEvent = std::variant<Connected, Payload, Disconnected>;

inline constexpr std::size_t kLcuEventCapacity = 512;

using LcuEventSender = Sender<LcuEvent>;
using LcuEventReceiver = Receiver<LcuEvent>;

// Starts the supervisor as a detached task on `executor`, discovery running on
// `blocking`, and returns the receiving end of its channel. Dropping the
// receiver ends the task at its next turn.
LcuEventReceiver spawn_supervisor(boost::asio::any_io_executor executor, BlockingExecutor blocking,
                                  SupervisorConfig config);

// The task body; returns once the receiving end is gone.
boost::asio::awaitable<void> run_supervisor(SupervisorConfig config, LcuEventSender sender, BlockingExecutor blocking);

// One connection, its REST client and event socket made with `trust`. An
// error means no connection was established; success means one was
// established and has ended (or nobody was listening any more).
boost::asio::awaitable<LcuResult<void>> run_session(const SupervisorConfig& config, const LeagueTrust& trust,
                                                    const Credentials& credentials, LcuEventSender& sender);

// Probes the gameflow phase until the client answers it with a 2xx status.
boost::asio::awaitable<LcuResult<void>> wait_until_ready(const LcuClient& client, int attempts,
                                                         std::chrono::milliseconds interval);

}  // namespace tarn::lcu
