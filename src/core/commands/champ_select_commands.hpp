// Handlers of the champion select commands: hovering and locking in a pick
// or ban, summoner spells, skins, swaps, the bench and rerolls.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "core/commands/command.hpp"
#include "core/commands/error.hpp"
#include "core/view/state.hpp"
#include "lcu/client.hpp"

namespace tarn::core::commands {

boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state,
                                                   SelectChampion cmd);
boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state, LockIn cmd);
boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state, SetSpells cmd);
boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state, SetSkin cmd);
boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state, Swap cmd);
boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state, BenchSwap cmd);
boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state, Reroll cmd);

}  // namespace tarn::core::commands
