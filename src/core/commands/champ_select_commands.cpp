// Champion select commands. Values sent come from the State the command was
// dispatched with, so a lock-in follows the hover that State shows.
#include "core/commands/champ_select_commands.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core/commands/checks.hpp"
#include "core/commands/requests.hpp"

namespace tarn::core::commands {
namespace {

// Turns each champion select command into one request to the League client. Every handler first
// checks the State it was given and returns an error without sending anything when the command
// cannot apply. Hovering and locking in both patch the current action, and the lock-in repeats the
// champion that State shows there, so a hover has to reach State before it can be locked in.
// Spells and skins patch the player's own selection, while swaps, bench swaps and rerolls are
// posts without a body.
std::string action_path(std::int64_t action_id) {
  return fmt::format("/lol-champ-select/v1/session/actions/{}", action_id);
}

constexpr std::string_view kMySelection = "/lol-champ-select/v1/session/my-selection";

std::string_view swap_segment(SwapKind kind) {
  switch (kind) {
    case SwapKind::Trade: return "champion-swaps";
    case SwapKind::PickOrder: return "pick-order-swaps";
    case SwapKind::Position: return "position-swaps";
  }
  // Reached only when the value matches no enumerator; it gives the function a result on every
  // path.
  return "champion-swaps";
}

std::string_view swap_action_segment(SwapAction action) {
  switch (action) {
    case SwapAction::Request: return "request";
    case SwapAction::Accept: return "accept";
    case SwapAction::Decline: return "decline";
    case SwapAction::Cancel: return "cancel";
  }
  return "request";
}

// A chroma is chosen by its own id, like the skin it belongs to.
bool offers_skin(const ChampSelect& champ_select, std::int32_t skin_id) {
  // True for a skin's own id or the id of one of its chromas; an empty skin list offers nothing.
  return std::any_of(champ_select.skins.begin(), champ_select.skins.end(), [&](const Skin& skin) {
    return skin.id == skin_id || std::any_of(skin.chromas.begin(), skin.chromas.end(),
                                             [&](const Chroma& chroma) { return chroma.id == skin_id; });
  });
}

}  // namespace

boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state,
                                                   SelectChampion cmd) {
  const auto action = require_current_action(state);
  if (!action) co_return action.error();
  // Only a hover: the action stays open, whether or not it is our turn yet.
  json::Value body = json::Value::object();
  body["championId"] = cmd.champion_id;
  // Kept in a local, which lives in the coroutine frame until the awaited request has finished.
  const std::string path = action_path((*action)->id);
  co_return co_await lcu_patch(client, path, std::move(body));
}

boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state, LockIn) {
  const auto action = require_current_action(state);
  if (!action) co_return action.error();
  // Unlike a hover, completing the action requires that it is in progress.
  if (!(*action)->in_progress) co_return invalid_state_error("it isn't your turn yet");
  // Champion id 0 stands for no pick, so there is nothing to lock in.
  if ((*action)->champion_id == 0) co_return invalid_state_error("no champion selected");
  json::Value body = json::Value::object();
  // Taken from State, since the command brings no champion of its own. A hover that State does not
  // show yet is therefore not what gets locked in.
  body["championId"] = (*action)->champion_id;
  // This field is what sets a lock-in apart from a hover, which patches the same path with the
  // champion alone.
  body["completed"] = true;
  const std::string path = action_path((*action)->id);
  co_return co_await lcu_patch(client, path, std::move(body));
}

boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state,
                                                   SetSpells cmd) {
  // Only the presence of a champion select matters here; the spell ids are passed on without being
  // checked against State.
  if (auto champ_select = require_champ_select(state); !champ_select) co_return champ_select.error();
  json::Value body = json::Value::object();
  body["spell1Id"] = cmd.spell1;
  body["spell2Id"] = cmd.spell2;
  // The same resource takes the skin choice, so the body names just the two spells.
  co_return co_await lcu_patch(client, std::string(kMySelection), std::move(body));
}

boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state, SetSkin cmd) {
  const auto champ_select = require_champ_select(state);
  if (!champ_select) co_return champ_select.error();
  // Covers chromas too, as their ids travel in the same selectedSkinId field.
  if (!offers_skin(**champ_select, cmd.skin_id)) co_return invalid_state_error("skin not owned");
  json::Value body = json::Value::object();
  body["selectedSkinId"] = cmd.skin_id;
  co_return co_await lcu_patch(client, std::string(kMySelection), std::move(body));
}

boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state, Swap cmd) {
  if (auto champ_select = require_champ_select(state); !champ_select) co_return champ_select.error();
  // The offer id goes as given; the League client refuses offers it no longer has.
  const std::string path = fmt::format("/lol-champ-select/v1/session/{}/{}/{}", swap_segment(cmd.kind), cmd.id,
                                       swap_action_segment(cmd.action));
  co_return co_await lcu_post(client, path, std::nullopt);
}

boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state,
                                                   BenchSwap cmd) {
  const auto champ_select = require_champ_select(state);
  if (!champ_select) co_return champ_select.error();
  const auto& bench = (*champ_select)->bench;
  // Tested before the search below, which dereferences the bench.
  if (!bench) co_return invalid_state_error("no bench in this mode");
  // The champion goes into the path, so one that State does not list on the bench is refused
  // before a request is built.
  if (std::find(bench->champions.begin(), bench->champions.end(), cmd.champion_id) == bench->champions.end()) {
    co_return invalid_state_error("champion isn't on the bench");
  }
  const std::string path = fmt::format("/lol-champ-select/v1/session/bench/swap/{}", cmd.champion_id);
  co_return co_await lcu_post(client, path, std::nullopt);
}

boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state, Reroll) {
  const auto champ_select = require_champ_select(state);
  if (!champ_select) co_return champ_select.error();
  const auto& bench = (*champ_select)->bench;
  // A missing bench, an unknown reroll count and a count of zero all end in the same error;
  // value_or makes the unknown count zero.
  if (!bench || bench->rerolls_remaining.value_or(0) == 0) co_return invalid_state_error("no rerolls available");
  co_return co_await lcu_post(client, "/lol-champ-select/v1/session/my-selection/reroll", std::nullopt);
}

}  // namespace tarn::core::commands
