// Handlers of the rune page commands and of the post-game ones: choosing and
// saving the local player's rune pages, reconnecting to a running game and
// playing again from the end-of-game screens.
#pragma once

#include <cstddef>

#include <boost/asio/awaitable.hpp>

#include "core/commands/command.hpp"
#include "core/commands/error.hpp"
#include "core/view/state.hpp"
#include "lcu/client.hpp"

namespace tarn::core::commands {

// The runes a saved page must select.
inline constexpr std::size_t kPerksPerPage = 9;

boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state,
                                                   SelectRunePage cmd);
boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state,
                                                   SaveRunePage cmd);
boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state,
                                                   ReconnectToGame cmd);
boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state, PlayAgain cmd);

}  // namespace tarn::core::commands
