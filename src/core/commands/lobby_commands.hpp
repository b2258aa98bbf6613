// Handlers of the lobby and party commands: forming and leaving a lobby,
// position preferences, the party's openness, managing members, answering
// received invitations and inviting players.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/commands/command.hpp"
#include "core/commands/error.hpp"
#include "core/view/state.hpp"
#include "lcu/client.hpp"

namespace tarn::core::commands {

// The League client's text of a lane position ("TOP" … "UNSELECTED").
std::string_view position_to_client(Position position);

// The puuid when one was found; otherwise the refusal naming the Riot ID.
Result<std::string, CommandError> no_player_error(std::optional<std::string> puuid, std::string_view name,
                                                  std::string_view tag);

// Invites the player; a failed summoner-id lookup leaves the id out of the
// invitation rather than failing it.
boost::asio::awaitable<CommandResult> invite_by_puuid(const lcu::LcuClient& client, std::string puuid);

boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state, CreateLobby cmd);
boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state, LeaveLobby cmd);
boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state, SetPositions cmd);
boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state, SetPartyType cmd);
boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state,
                                                   SetMemberCanInvite cmd);
boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state, Kick cmd);
boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state, Promote cmd);
boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state, AcceptInvite cmd);
boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state, DeclineInvite cmd);
boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state, Invite cmd);
boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state,
                                                   InviteByRiotId cmd);

}  // namespace tarn::core::commands
