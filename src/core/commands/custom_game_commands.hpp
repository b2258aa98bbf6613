// Handlers of the custom game commands: creating a custom lobby from one of
// the League client's custom-game queues, adding and removing bots, and
// starting the custom game's champion select.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/commands/command.hpp"
#include "core/commands/error.hpp"
#include "core/view/state.hpp"
#include "lcu/client.hpp"

namespace tarn::core::commands {

// The first queue with this id whose category is exactly "Custom".
const Queue* find_queue(std::span<const Queue> queues, std::int32_t id);

// A bot of a custom game with the League client's id of its team.
struct FoundBot {
  const Bot* bot = nullptr;
  std::string_view team_id;  // "100" or "200"
};

// The first bot with exactly this uuid, team one searched before team two.
std::optional<FoundBot> find_bot(std::span<const Member> team_one, std::span<const Member> team_two,
                                 std::string_view uuid);

// The League client's position of a bot joining a team that already holds
// `members` members ("TOP", "JUNGLE", "MIDDLE", "BOTTOM", "UTILITY", again
// from "TOP" after five).
std::string_view bot_position(std::size_t members);

// The password of a custom game is a secret: no check's text carries it and
// nothing here logs it.
boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state,
                                                   CreateCustomLobby cmd);
boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state, AddBot cmd);
boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state, RemoveBot cmd);
boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state,
                                                   StartCustomGame cmd);

}  // namespace tarn::core::commands
