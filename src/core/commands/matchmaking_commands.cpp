// Matchmaking, ready check and lobby chat commands.
#include "core/commands/matchmaking_commands.hpp"

#include <string>
#include <string_view>

#include "core/commands/checks.hpp"
#include "core/commands/device_text.hpp"
#include "core/commands/requests.hpp"

namespace tarn::core::commands {
namespace {

constexpr std::string_view kMatchmakingSearch = "/lol-lobby/v2/lobby/matchmaking/search";

boost::asio::awaitable<CommandResult> answer_ready_check(const lcu::LcuClient& client, const State& state,
                                                          std::string_view answer) {
  // An answer already given may be sent again; the League client decides.
  if (!state.ready_check) co_return invalid_state_error("no ready check");
  const std::string path = "/lol-matchmaking/v1/ready-check/" + std::string(answer);
  co_return co_await lcu_post(client, path, std::nullopt);
}

}  // namespace

boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state, SendChat cmd) {
  const std::string_view text = trim_white_space(cmd.body);
  const std::size_t length = count_scalar_values(text);
  if (length == 0 || length > kMaxChatMessage) co_return invalid_state_error("messages must be 1\u2013500 characters");
  if (state.chat.status != ChatStatus::Connected) {
    co_return new_command_error(ErrorKind::Rejected, "League chat is disconnected");
  }
  if (!state.chat.room) co_return invalid_state_error("lobby chat isn't available right now");
  // The room id is the League client's own and goes into the path as it gave it.
  const std::string path = "/lol-chat/v1/conversations/" + state.chat.room->id + "/messages";
  json::Value body = json::Value::object();
  body["body"] = std::string(text);
  body["type"] = "groupchat";
  co_return co_await lcu_post(client, path, std::move(body));
}

boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state, StartQueue) {
  const auto lobby = require_lobby(state);
  if (!lobby) co_return lobby.error();
  if (!(*lobby)->can_start) co_return invalid_state_error("lobby can't start matchmaking");
  co_return co_await lcu_post(client, std::string(kMatchmakingSearch), std::nullopt);
}

boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State&, CancelQueue) {
  // Sent whatever the State shows: a search the State has not caught up with
  // must still be stoppable.
  co_return co_await lcu_delete(client, std::string(kMatchmakingSearch));
}

boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state,
                                                   AcceptReadyCheck) {
  co_return co_await answer_ready_check(client, state, "accept");
}

boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state,
                                                   DeclineReadyCheck) {
  co_return co_await answer_ready_check(client, state, "decline");
}

}  // namespace tarn::core::commands
