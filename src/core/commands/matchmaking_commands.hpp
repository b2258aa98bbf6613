// Handlers of the matchmaking, ready check and lobby chat commands.
#pragma once

#include <cstddef>

#include <boost/asio/awaitable.hpp>

#include "core/commands/command.hpp"
#include "core/commands/error.hpp"
#include "core/view/state.hpp"
#include "lcu/client.hpp"

namespace tarn::core::commands {

// The longest chat message, in Unicode scalar values after trimming.
inline constexpr std::size_t kMaxChatMessage = 500;

boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state, SendChat cmd);
boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state, StartQueue cmd);
boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state, CancelQueue cmd);
boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state,
                                                   AcceptReadyCheck cmd);
boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state,
                                                   DeclineReadyCheck cmd);

}  // namespace tarn::core::commands
