// perform_command: one handler per command, chosen by the command's variant.
// The families' handlers are overloads of run_command; the overload for
// each variant is picked at compile time, so a variant without one does not
// build.
#include "core/commands/executor.hpp"

#include <utility>
#include <variant>

#include "core/commands/champ_select_commands.hpp"
#include "core/commands/command.hpp"
#include "core/commands/lobby_commands.hpp"
#include "core/commands/matchmaking_commands.hpp"
#include "core/commands/pending_commands.hpp"

namespace tarn::core {

boost::asio::awaitable<CommandResult> perform_command(const lcu::LcuClient& client, const State& state,
                                                      Command command) {
  auto handler = std::visit(
      [&](auto& fields) { return commands::run_command(client, state, std::move(fields)); }, command);
  co_return co_await std::move(handler);
}

}  // namespace tarn::core
