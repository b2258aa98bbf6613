// Rune page and post-game commands. A saved page takes every value from the
// device's page; only whether it may be edited comes from the stored one.
#include "core/commands/rune_commands.hpp"

#include <algorithm>
#include <string>

#include "core/commands/checks.hpp"
#include "core/commands/requests.hpp"

namespace tarn::core::commands {
namespace {

// The result points into the given runes, so it is valid only while they live unchanged. Null
// means no page has the id; with duplicate ids the first page wins.
const RunePage* find_page(const Runes& runes, std::int64_t id) {
  const auto found =
      std::find_if(runes.pages.begin(), runes.pages.end(), [&](const RunePage& page) { return page.id == id; });
  return found == runes.pages.end() ? nullptr : &*found;
}

// The League client's page record, made the current page as it is saved.
json::Value saved_page_body(const RunePage& page) {
  // Created as an array up front so that a page without perks would still give [] and not null.
  // The perks keep the order of the device's page.
  json::Value perks = json::Value::array();
  for (const std::uint32_t perk : page.perks) perks.push_back(perk);
  json::Value body = json::Value::object();
  body["current"] = true;
  body["id"] = page.id;
  body["name"] = page.name;
  body["primaryStyleId"] = page.primary_style;
  body["selectedPerkIds"] = std::move(perks);
  body["subStyleId"] = page.sub_style;
  return body;
}

}  // namespace

// The id is checked against the State first, so an unknown page is refused without a request.
boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state,
                                                   SelectRunePage cmd) {
  const auto runes = require_runes(state);
  if (!runes) co_return runes.error();
  if (!find_page(**runes, cmd.page_id)) co_return invalid_state_error("no such rune page");
  // The League client takes the bare page id, not an object.
  json::Value body = cmd.page_id;
  co_return co_await lcu_put(client, "/lol-perks/v1/currentpage", std::move(body));
}

boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state,
                                                   SaveRunePage cmd) {
  const auto runes = require_runes(state);
  if (!runes) co_return runes.error();
  // The stored page only answers whether the id exists and may be edited. An editable flag sent in
  // the command's own page is never consulted.
  const RunePage* stored = find_page(**runes, cmd.page.id);
  if (!stored) co_return invalid_state_error("no such rune page");
  if (!stored->editable) co_return invalid_state_error("rune page isn't editable");
  // Only the count is checked, so 8 or 10 perks are refused here; which perks they are, and in
  // what order, goes to the League client as given.
  if (cmd.page.perks.size() != kPerksPerPage) co_return invalid_state_error("a rune page needs 9 perks");
  const std::string path = "/lol-perks/v1/pages/" + std::to_string(cmd.page.id);
  json::Value body = saved_page_body(cmd.page);
  // Success means that the request didn't fail. The State is const here and still holds the old
  // page afterwards.
  co_return co_await lcu_put(client, path, std::move(body));
}

// Works from the phase alone: any phase but Reconnect is refused before a request is made. The
// command carries no data, so its parameter is unnamed.
boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state,
                                                   ReconnectToGame) {
  if (state.phase != Phase::Reconnect) co_return invalid_state_error("no game to reconnect to");
  co_return co_await lcu_post(client, "/lol-gameflow/v1/reconnect", std::nullopt);
}

boost::asio::awaitable<CommandResult> run_command(const lcu::LcuClient& client, const State& state, PlayAgain) {
  // Refused only when the phase is neither of the two, so PreEndOfGame passes as well as
  // EndOfGame.
  if (state.phase != Phase::PreEndOfGame && state.phase != Phase::EndOfGame) {
    co_return invalid_state_error("not on the post-game screens");
  }
  co_return co_await lcu_post(client, "/lol-lobby/v2/play-again", std::nullopt);
}

}  // namespace tarn::core::commands
