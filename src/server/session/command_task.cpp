// The command task. It is spawned detached, so it keeps what it may throw to
// itself; the device still gets an answer for its request number then.
#include "server/session/command_task.hpp"

#include <exception>
#include <utility>

namespace tarn::server {

boost::asio::awaitable<void> run_command_task(std::shared_ptr<const CoreLink> core, Sender<CommandOutcome> results,
                                              std::uint64_t id, core::Command command) {
  CommandOutcome outcome{id, {}};
  try {
    outcome.result = co_await core->execute(std::move(command));
  } catch (const std::exception& failure) {
    outcome.result = core::new_command_error(core::ErrorKind::Internal, failure.what());
  }
  // False when the session has ended: nobody is left to tell.
  co_await results.send(std::move(outcome));
}

}  // namespace tarn::server
