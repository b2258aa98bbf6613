// Starting the core, the handle's command round trip, and the hand-over of
// each command to a task of its own.
#include "core/engine/handle.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "common/log.hpp"
#include "core/commands/executor.hpp"
#include "core/engine/core.hpp"
#include "core/raw/tracked_paths.hpp"

namespace tarn::core {
namespace {

namespace asio = boost::asio;

// Returned by CoreHandle::execute in two cases: the queue no longer takes the command, or the
// request was queued but its reply sender went away unused.
constexpr std::string_view kCoreStopped = "core stopped";
constexpr std::string_view kNotConnected = "League client not connected";

log::Logger logger() { return log::get("tarn_core"); }

// Copies from `options` and moves nothing, because start_core still needs its timings, live client
// options and pick start afterwards.
lcu::SupervisorConfig supervisor_config(const CoreOptions& options) {
  lcu::SupervisorConfig config;
  config.uris.assign(TRACKED_PATHS.begin(), TRACKED_PATHS.end());
  config.prefixes = {std::string(kChatPrefix)};
  config.record_prefixes = options.record_prefixes;
  config.retry = options.retry;
  config.recorder = options.recorder;
  config.probe_attempts = options.probe_attempts;
  config.probe_interval = options.probe_interval;
  config.client_options = options.client_options;
  return config;
}

// A failure here costs only the game clock: refresh_game_time finds no live client and leaves the
// time unset, while the rest of the core starts as usual.
std::optional<lcu::LiveClient> build_live_client(const lcu::LiveClientOptions& options) {
  auto live = lcu::LiveClient::create(options);
  if (live) return std::move(*live);
  logger()->warn("live client API unavailable: {}", live.error().to_string());
  return std::nullopt;
}

}  // namespace

CoreHandle start_core(Runtime& runtime, CoreOptions options) {
  auto [state_tx, state_rx] = make_watch(std::make_shared<const State>());
  auto [client_tx, client_rx] = make_watch(std::make_shared<const ClientSlot>());
  auto [commands_tx, commands_rx] = make_channel<CommandRequest>(kCommandCapacity);
  auto [names_tx, names_rx] = make_unbounded_channel<SummonerName>();

  // The event socket, the supervisor and the main loop take turns on one
  // thread: an event crosses no thread on its way to the published State.
  const asio::any_io_executor pipeline = runtime.serial_executor();
  lcu::SupervisorConfig supervisor = supervisor_config(options);
  supervisor.executor_threads = lcu::CallerThreads::one;
  auto events = lcu::spawn_supervisor(pipeline, runtime.blocking_executor(), std::move(supervisor));

  Core core(std::move(state_tx), std::move(client_tx), std::move(names_tx), build_live_client(options.live),
            runtime.executor(), options.timings);
  asio::co_spawn(pipeline,
                 run_core(std::move(core), std::move(events), std::move(commands_rx), std::move(names_rx),
                          std::move(options.pick_start)),
                 asio::detached);
  return CoreHandle{std::move(state_rx), std::move(client_rx), std::move(commands_tx)};
}

// Nothing runs until the result is awaited, so the handle must live until then; once the sender is
// copied, the handle is not read again.
asio::awaitable<CommandResult> CoreHandle::execute(Command cmd) const {
  auto [reply_tx, reply_rx] = make_oneshot<CommandResult>();
  CommandRequest request{std::move(cmd), std::move(reply_tx)};
  // A copy of the sender: waiting for room must not need the handle's own.
  Sender<CommandRequest> sender = commands;
  const bool queued = co_await sender.send(std::move(request));
  if (!queued) co_return new_command_error(ErrorKind::Internal, kCoreStopped);
  auto answer = co_await reply_rx.receive();
  // Reached when the request was dropped unanswered. An error from the command itself, or from not
  // being connected, is an answer and comes back below.
  if (!answer) co_return new_command_error(ErrorKind::Internal, kCoreStopped);
  co_return std::move(*answer);
}

void dispatch_command(const Core& core, CommandRequest request) {
  if (!core.client) {
    // Nobody waiting any more is no error.
    request.reply.send(new_command_error(ErrorKind::NotConnected, kNotConnected));
    return;
  }
  // A slow command must not hold up the main loop, so each runs as its own task, and several may
  // overlap and finish out of order. It works with the client and the State as they are now,
  // whatever is published later.
  asio::co_spawn(core.tasks,
                 execute_and_reply(*core.client, core.state_tx.borrow(), std::move(request.cmd),
                                   std::move(request.reply)),
                 asio::detached);
}

// Everything comes by value because the detached task outlives the dispatch_command call that
// started it; `state` stays in the frame so that the reference given to perform_command holds
// across its waits.
asio::awaitable<void> execute_and_reply(lcu::LcuClient client, std::shared_ptr<const State> state, Command cmd,
                                        OneshotSender<CommandResult> reply) {
  CommandResult result = co_await perform_command(client, *state, std::move(cmd));
  reply.send(std::move(result));
}

}  // namespace tarn::core
