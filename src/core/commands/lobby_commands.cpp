// Lobby and party commands. Checks read the State the command was dispatched
// with; when the League client has moved on since, its answer decides.
#include "core/commands/lobby_commands.hpp"

#include <fmt/format.h>

#include "core/commands/checks.hpp"
#include "core/commands/device_text.hpp"
#include "core/commands/requests.hpp"
#include "core/raw/raw.hpp"

namespace tarn::core::commands {
namespace {

// Phases in which the lobby is out of the player's hands.
bool is_busy(Phase phase) {
  // Matchmaking falls under the default and isn't busy, so a caller that must also refuse during a
  // search tests for it separately or uses is_queued_or_busy.
  switch (phase) {
    case Phase::ReadyCheck:
    case Phase::ChampSelect:
    case Phase::GameStart:
    case Phase::InProgress:
    case Phase::Reconnect:
      return true;
    default:
      return false;
  }
}

bool is_queued_or_busy(Phase phase) { return phase == Phase::Matchmaking || is_busy(phase); }

// The action goes into the path unencoded, so pass only fixed words: 42 and "kick" give
// "/lol-lobby/v2/lobby/members/42/kick".
std::string member_path(std::uint64_t summoner_id, std::string_view action) {
  return fmt::format("/lol-lobby/v2/lobby/members/{}/{}", summoner_id, action);
}

std::string received_invitation_path(std::string_view invitation_id, std::string_view action) {
  // The id comes from the device's command, so it is encoded: a raw "/" in it would split it into
  // further path segments. The action is inserted as it is.
  return fmt::format("/lol-lobby/v2/received-invitations/{}/{}", percent_encode(invitation_id), action);
}

// The tag as typed, white space trimmed and the "#"s a player may type in
// front of it dropped; white space after those "#"s is kept.
std::string_view riot_id_tag(std::string_view tag_line) {
  // " ##EUW " is trimmed to "##EUW" and ends as "EUW"; "# EUW" ends as " EUW". A tag of nothing
  // but "#"s ends empty. The result is a view into tag_line's characters and must not outlive
  // them.
  std::string_view tag = trim_white_space(tag_line);
  while (!tag.empty() && tag.front() == '#') tag.remove_prefix(1);
  return tag;
}

}  // namespace

std::string_view position_to_client(Position position) {
  switch (position) {
    case Position::Top: return "TOP";
    case Position::Jungle: return "JUNGLE";
    case Position::Middle: return "MIDDLE";
    case Position::Bottom: return "BOTTOM";
    case Position::Utility: return "UTILITY";
    case Position::Fill: return "FILL";
    case Position::Unselected: return "UNSELECTED";
  }
  // Reached only by a value that matches no case. With no default in the switch, a compiler can
  // warn when a new enumerator is left out.
  return "UNSELECTED";
}

Result<std::string, CommandError> no_player_error(std::optional<std::string> puuid, std::string_view name,
                                                  std::string_view tag) {
  // Only presence is tested, so an empty string would pass as a found player; the caller has to
  // turn an empty puuid into nullopt first.
  if (puuid) return std::move(*puuid);
  return new_command_error(ErrorKind::Rejected, fmt::format("No player named {}#{}", name, tag));
}

// The puuid is taken by value so that the coroutine owns it while it is suspended in the lookup;
// the client is only borrowed.
boost::asio::awaitable<CommandResult> invite_by_puuid(const lcu::LcuClient& client, std::string puuid) {
  const std::string summoner_path = "/lol-summoner/v2/summoners/puuid/" + percent_encode(puuid);
  const auto summoner = co_await client.get_json<Summoner>(summoner_path);
  json::Value invitation = json::Value::object();
  invitation["toPuuid"] = puuid;
  // The id is added only if the request succeeded, its answer holds a summoner and the id isn't 0.
  // A lookup error is dropped here, so the POST below alone decides the outcome.
  if (summoner && *summoner && (*summoner)->summoner_id != 0) invitation["toSummonerId"] = (*summoner)->summoner_id;
  // The endpoint is sent a list even for one player, such as
  // [{"toPuuid":"abc","toSummonerId":42}].
  json::Value body = json::Value::array();
  body.push_back(std::move(invitation));
  co_return co_await lcu_post(client, "/lol-lobby/v2/lobby/invitations", std::move(body));
}

boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state, CreateLobby cmd) {
  if (is_busy(state.phase)) co_return invalid_state_error("can't change the lobby during champ select or a game");
  // is_busy leaves Matchmaking out, so a search gets its own refusal, with a text telling the
  // player what to stop.
  if (state.phase == Phase::Matchmaking) co_return invalid_state_error("stop matchmaking before changing the queue");
  if (state.lobby) {
    // Tested before can_change_queue, so a player in a custom game is told to leave it whether or
    // not they could change the queue. Without a lobby both tests are skipped and the POST creates
    // one.
    if (state.lobby->custom) co_return invalid_state_error("leave the custom game to queue for a match");
    if (!state.lobby->can_change_queue) co_return invalid_state_error("only the party leader can change the queue");
  }
  json::Value body = json::Value::object();
  body["queueId"] = cmd.queue_id;
  co_return co_await lcu_post(client, "/lol-lobby/v2/lobby", std::move(body));
}

boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state, LeaveLobby) {
  if (auto lobby = require_lobby(state); !lobby) co_return lobby.error();
  co_return co_await lcu_delete(client, "/lol-lobby/v2/lobby");
}

boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state,
                                                   SetPositions cmd) {
  if (auto lobby = require_lobby(state); !lobby) co_return lobby.error();
  json::Value body = json::Value::object();
  // Both preferences go out as given, even when they are equal; the League client judges the
  // combination.
  body["firstPreference"] = position_to_client(cmd.first);
  body["secondPreference"] = position_to_client(cmd.second);
  co_return co_await lcu_put(client, "/lol-lobby/v2/lobby/members/localMember/position-preferences",
                             std::move(body));
}

boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state,
                                                   SetPartyType cmd) {
  if (auto lobby = require_party_leader(state); !lobby) co_return lobby.error();
  // The League client takes the bare JSON string, not an object.
  json::Value body = cmd.open ? "open" : "closed";
  co_return co_await lcu_put(client, "/lol-lobby/v2/lobby/partyType", std::move(body));
}

boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state,
                                                   SetMemberCanInvite cmd) {
  if (auto target = require_member_target(state, cmd.summoner_id); !target) co_return target.error();
  // The flag only picks the last path segment; the request carries no body either way.
  const std::string path = member_path(cmd.summoner_id, cmd.allowed ? "grant-invite" : "revoke-invite");
  co_return co_await lcu_post(client, path, std::nullopt);
}

boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state, Kick cmd) {
  if (auto target = require_member_target(state, cmd.summoner_id); !target) co_return target.error();
  const std::string path = member_path(cmd.summoner_id, "kick");
  co_return co_await lcu_post(client, path, std::nullopt);
}

boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state, Promote cmd) {
  if (auto target = require_member_target(state, cmd.summoner_id); !target) co_return target.error();
  const std::string path = member_path(cmd.summoner_id, "promote");
  co_return co_await lcu_post(client, path, std::nullopt);
}

boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state,
                                                   AcceptInvite cmd) {
  const auto invitation = require_open_invitation(state, cmd.invitation_id);
  if (!invitation) co_return invitation.error();
  // The client's own verdict on the invitation outranks the phase.
  if (!(*invitation)->can_accept) {
    // Rejected although nothing is sent, because the refusal is the League client's own, as
    // recorded in the State.
    co_return new_command_error(ErrorKind::Rejected, "the League client says you can't join that lobby");
  }
  // Unlike in CreateLobby, one text covers both a running search and a game.
  if (is_queued_or_busy(state.phase)) co_return invalid_state_error("finish your current game or queue first");
  const std::string path = received_invitation_path(cmd.invitation_id, "accept");
  co_return co_await lcu_post(client, path, std::nullopt);
}

boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state,
                                                   DeclineInvite cmd) {
  // An invitation can be declined whatever the player is doing.
  if (auto invitation = require_open_invitation(state, cmd.invitation_id); !invitation) {
    // can_accept isn't consulted, so an invitation that can't be accepted can still be declined.
    co_return invitation.error();
  }
  const std::string path = received_invitation_path(cmd.invitation_id, "decline");
  co_return co_await lcu_post(client, path, std::nullopt);
}

boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state, Invite cmd) {
  if (auto allowed = require_can_invite(state); !allowed) co_return allowed.error();
  co_return co_await invite_by_puuid(client, std::move(cmd.puuid));
}

boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state,
                                                   InviteByRiotId cmd) {
  // Comes before the Riot ID is looked at, so a player who may not invite gets that answer even
  // with empty fields.
  if (auto allowed = require_can_invite(state); !allowed) co_return allowed.error();
  // name and tag are views into cmd, which lives in the coroutine frame, so they stay valid across
  // the awaits below as long as cmd's strings are neither moved nor changed.
  const std::string_view name = trim_white_space(cmd.game_name);
  const std::string_view tag = riot_id_tag(cmd.tag_line);
  if (name.empty() || tag.empty()) co_return invalid_state_error("enter a Riot ID like Name#TAG");

  // Encoded after trimming; a raw "&" in the name would end the gameName parameter early.
  const std::string lookup_path = fmt::format("/lol-summoner/v1/alias/lookup?gameName={}&tagLine={}",
                                              percent_encode(name), percent_encode(tag));
  const auto alias = co_await client.get_json<Alias>(lookup_path);
  // Without a puuid there is nobody to invite, so this lookup's failure ends the command, unlike
  // the summoner lookup in invite_by_puuid.
  if (!alias) co_return from_lcu_error(alias.error());
  std::optional<std::string> puuid;
  // A missing alias and one with an empty puuid both leave puuid unset, which becomes the refusal
  // below.
  if (*alias && !(*alias)->puuid.empty()) puuid = (*alias)->puuid;

  // The refusal shows the cleaned-up texts: " Ann " and "#EUW" give "No player named Ann#EUW".
  auto found = no_player_error(std::move(puuid), name, tag);
  if (!found) co_return found.error();
  co_return co_await invite_by_puuid(client, std::move(*found));
}

}  // namespace tarn::core::commands
