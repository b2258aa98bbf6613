// Commands whose handlers are still to come: custom games, quick-play slots,
// rune pages and the post-game screens. Each answers an internal error, so
// that a device asking for one learns it is not available yet.
#pragma once

#include <concepts>

#include <boost/asio/awaitable.hpp>

#include "core/commands/command.hpp"
#include "core/commands/error.hpp"
#include "core/view/state.hpp"
#include "lcu/client.hpp"

namespace tarn::core::commands {

template <class PendingCommand>
concept Pending = std::same_as<PendingCommand, CreateCustomLobby> || std::same_as<PendingCommand, AddBot> ||
                  std::same_as<PendingCommand, RemoveBot> || std::same_as<PendingCommand, StartCustomGame> ||
                  std::same_as<PendingCommand, SetSlotPosition> || std::same_as<PendingCommand, SetSlotChampion> ||
                  std::same_as<PendingCommand, SetSlotSpells> || std::same_as<PendingCommand, SelectRunePage> ||
                  std::same_as<PendingCommand, SaveRunePage> || std::same_as<PendingCommand, ReconnectToGame> ||
                  std::same_as<PendingCommand, PlayAgain>;

// Internal "not implemented".
CommandError not_implemented();

template <Pending PendingCommand>
boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient&, const State&, PendingCommand) {
  co_return not_implemented();
}

}  // namespace tarn::core::commands
