// Custom game commands. The League client decides whether a custom game may
// start (full teams, ready members); these only check what the State shows.
#include "core/commands/custom_game_commands.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/commands/checks.hpp"
#include "core/commands/device_text.hpp"
#include "core/commands/requests.hpp"

namespace tarn::core::commands {
namespace {

// Sent to the League client exactly as the device wrote them, so the spelling here is that of the
// request.
constexpr std::array<std::string_view, 4> kSpectatorPolicies = {"AllAllowed", "LobbyAllowed", "FriendsAllowed",
                                                                "NotAllowed"};

// The order matters: bot_position uses a team's member count as the index into it.
constexpr std::array<std::string_view, 5> kBotPositions = {"TOP", "JUNGLE", "MIDDLE", "BOTTOM", "UTILITY"};

constexpr std::string_view kDefaultLobbyName = "Custom game";

// Phases in which a lobby cannot be replaced: queued, in champion select or
// in a game.
bool blocks_new_lobby(Phase phase) {
  // Phases that are not listed let the command through, so a new phase that should block has to be
  // added here.
  constexpr std::array kBlocking = {Phase::Matchmaking, Phase::ReadyCheck, Phase::ChampSelect,
                                    Phase::GameStart,   Phase::InProgress, Phase::Reconnect};
  return std::find(kBlocking.begin(), kBlocking.end(), phase) != kBlocking.end();
}

// Compares each string with the view directly, so no temporary string is made for text.
bool contains_string(std::span<const std::string> list, std::string_view text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

// Compared exactly: letter case and spacing count.
bool is_spectator_policy(std::string_view policy) {
  return std::find(kSpectatorPolicies.begin(), kSpectatorPolicies.end(), policy) != kSpectatorPolicies.end();
}

// The pointer refers to an element of custom.bots and is valid as long as that list is unchanged.
// Null means the champion is not offered as a bot.
const BotChampion* find_bot_champion(const CustomLobby& custom, std::int32_t champion_id) {
  const auto found = std::find_if(custom.bots.begin(), custom.bots.end(),
                                  [&](const BotChampion& bot) { return bot.champion_id == champion_id; });
  return found == custom.bots.end() ? nullptr : &*found;
}

// Members without a bot are passed over, so a human player never matches. The result points into
// the member's optional bot.
const Bot* find_bot_in(std::span<const Member> team, std::string_view uuid) {
  for (const Member& member : team) {
    if (member.bot && member.bot->uuid == uuid) return &*member.bot;
  }
  return nullptr;
}

// The team a bot joins, with its League client id.
struct ChosenTeam {
  // Borrowed from the CustomLobby given to choose_team, so it must not outlive the State.
  const std::vector<Member>* members = nullptr;
  std::string_view team_id;
};

// Maps the device's 1 to team_one with "100" and its 2 to team_two with "200". Other values, 0
// among them, give nullopt.
std::optional<ChosenTeam> choose_team(const CustomLobby& custom, std::uint8_t team) {
  if (team == 1) return ChosenTeam{&custom.team_one, "100"};
  if (team == 2) return ChosenTeam{&custom.team_two, "200"};
  return std::nullopt;
}

json::Value custom_lobby_body(const CreateCustomLobby& cmd, const Queue& queue) {
  // A view into cmd.name, copied into a string of its own before the body is returned.
  const std::string_view trimmed = trim_white_space(cmd.name);
  json::Value mutators = json::Value::object();
  mutators["id"] = cmd.preset_id;
  json::Value configuration = json::Value::object();
  configuration["gameMode"] = queue.game_mode;
  configuration["mapId"] = queue.map_id;
  configuration["mutators"] = std::move(mutators);
  configuration["spectatorPolicy"] = cmd.spectator_policy;
  configuration["teamSize"] = cmd.team_size;
  json::Value lobby = json::Value::object();
  lobby["configuration"] = std::move(configuration);
  lobby["lobbyName"] = std::string(trimmed.empty() ? kDefaultLobbyName : trimmed);
  // Taken over untrimmed, unlike the name, because spaces may be part of a password.
  lobby["lobbyPassword"] = cmd.password;
  json::Value body = json::Value::object();
  body["customGameLobby"] = std::move(lobby);
  body["isCustom"] = true;
  body["queueId"] = cmd.preset_id;
  return body;
}

}  // namespace

// Id and category must both match, so the id of a normal queue is not accepted for a custom game.
// The result points into queues.
const Queue* find_queue(std::span<const Queue> queues, std::int32_t id) {
  const auto found = std::find_if(queues.begin(), queues.end(),
                                  [&](const Queue& queue) { return queue.id == id && queue.category == "Custom"; });
  return found == queues.end() ? nullptr : &*found;
}

// Searches team one first. The list in which the bot is found decides the team id, which the
// removal path needs.
std::optional<FoundBot> find_bot(std::span<const Member> team_one, std::span<const Member> team_two,
                                 std::string_view uuid) {
  if (const Bot* bot = find_bot_in(team_one, uuid)) return FoundBot{bot, "100"};
  if (const Bot* bot = find_bot_in(team_two, uuid)) return FoundBot{bot, "200"};
  return std::nullopt;
}

// Gives the next position by the number of members already there: 0 gives TOP, 4 gives UTILITY,
// and 5 wraps round to TOP, so the index stays in range.
std::string_view bot_position(std::size_t members) { return kBotPositions[members % kBotPositions.size()]; }

// The awaitable starts only when awaited, so client and state, being references, must live until
// it ends. The command is taken by value and lives in the coroutine. Nothing is sent until the
// tests have passed, and the first that fails gives the answer.
boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state,
                                                   CreateCustomLobby cmd) {
  if (blocks_new_lobby(state.phase)) co_return invalid_state_error("can't create a custom game right now");
  const Queue* queue = find_queue(state.queues, cmd.preset_id);
  if (!queue) co_return invalid_state_error("unknown custom game type");
  if (!is_spectator_policy(cmd.spectator_policy)) co_return invalid_state_error("unknown spectator setting");
  // Keeps the range from being empty: a queue with players_per_team 0 still allows a team size of
  // 1.
  const std::uint32_t largest_team = std::max<std::uint32_t>(queue->players_per_team, 1);
  if (cmd.team_size == 0 || cmd.team_size > largest_team) {
    co_return invalid_state_error(fmt::format("team size must be between 1 and {}", largest_team));
  }
  // Only a custom lobby has an owner whose settings these would replace.
  if (state.lobby && state.lobby->custom && !state.lobby->is_leader) {
    co_return invalid_state_error("only the lobby owner can change the settings");
  }
  json::Value body = custom_lobby_body(cmd, *queue);
  co_return co_await lcu_post(client, "/lol-lobby/v2/lobby", std::move(body));
}

// require_custom_game also tests for the party leader, so other members cannot add bots. The
// champion is looked up before the difficulty, because the difficulties belong to the champion.
boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state, AddBot cmd) {
  const auto custom = require_custom_game(state);
  if (!custom) co_return custom.error();
  const BotChampion* champion = find_bot_champion(**custom, cmd.champion_id);
  if (!champion) co_return invalid_state_error("that champion isn't available as a bot");
  if (!contains_string(champion->difficulties, cmd.difficulty)) {
    co_return invalid_state_error("that difficulty isn't available for this bot");
  }
  const auto team = choose_team(**custom, cmd.team);
  // Must come before the member count, which is read through the chosen team.
  if (!team) co_return invalid_state_error("team must be 1 or 2");
  const std::size_t members = team->members->size();
  // With a team_size of 5, four members leave room and the bot gets index 4, UTILITY; with five
  // the team is full.
  if (members >= (*custom)->team_size) co_return invalid_state_error("that team is full");

  json::Value body = json::Value::object();
  body["botDifficulty"] = cmd.difficulty;
  body["botUuid"] = "";
  body["championId"] = cmd.champion_id;
  body["position"] = bot_position(members);
  body["teamId"] = team->team_id;
  co_return co_await lcu_post(client, "/lol-lobby/v1/lobby/custom/bots", std::move(body));
}

// The device sends only the uuid; the name and team for the path come from the State, so a bot
// missing there cannot be removed.
boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state, RemoveBot cmd) {
  const auto custom = require_custom_game(state);
  if (!custom) co_return custom.error();
  const auto found = find_bot((*custom)->team_one, (*custom)->team_two, cmd.uuid);
  if (!found) co_return invalid_state_error("no such bot");
  const std::string& name = found->bot->internal_name;
  // An empty internal name is replaced by "bot", so that the path keeps its three parts. A bot
  // with uuid "u1" and no name in team one gives ".../bots/bot/u1/100".
  const std::string path = fmt::format("/lol-lobby/v1/lobby/custom/bots/{}/{}/{}",
                                       name.empty() ? std::string("bot") : percent_encode(name),
                                       percent_encode(found->bot->uuid), found->team_id);
  co_return co_await lcu_delete(client, path);
}

boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state,
                                                   StartCustomGame) {
  // Only the outcome of the check matters, so the custom lobby it found is not used further. The
  // request then goes out without a body.
  if (auto custom = require_custom_game(state); !custom) co_return custom.error();
  co_return co_await lcu_post(client, "/lol-lobby/v1/lobby/custom/start-champ-select", std::nullopt);
}

}  // namespace tarn::core::commands
