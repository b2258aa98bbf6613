// Summoner names the view shows without a name: which ids those are, one
// lookup per id and connection in a task of its own, and what a found name
// does to the view.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "common/log.hpp"
#include "core/engine/core.hpp"
#include "core/raw/raw.hpp"

namespace tarn::core {
namespace {

namespace asio = boost::asio;

log::Logger logger() { return log::get("tarn_core"); }

}  // namespace

std::vector<std::uint64_t> collect_unnamed_summoners(const State& state) {
  std::vector<std::uint64_t> ids;
  // Only a repeat of the id just before is dropped; that is enough to keep
  // the list short, and the pending set catches every other repeat.
  auto collect = [&](std::uint64_t id) {
    if (ids.empty() || ids.back() != id) ids.push_back(id);
  };
  if (state.lobby) {
    for (const auto& member : state.lobby->members) {
      if (member.name.empty() && member.summoner_id != 0 && !member.is_bot) collect(member.summoner_id);
    }
  }
  if (state.champ_select) {
    for (const auto* team : {&state.champ_select->my_team, &state.champ_select->their_team}) {
      for (const auto& player : *team) {
        if (!player.name && player.summoner_id != 0) collect(player.summoner_id);
      }
    }
  }
  if (state.lobby) {
    for (const auto& invitation : state.lobby->invitations) {
      if (invitation.name.empty() && invitation.summoner_id != 0) collect(invitation.summoner_id);
    }
  }
  if (state.chat.room) {
    for (const auto& message : state.chat.room->messages) {
      if (message.from.empty() && message.sender_id != 0 && !message.system) collect(message.sender_id);
    }
  }
  for (const auto& invite : state.invites) {
    if (invite.from.empty() && invite.from_summoner_id != 0) collect(invite.from_summoner_id);
  }
  return ids;
}

std::optional<std::string> summoner_display_name(const RawSummoner& summoner) {
  if (summoner.game_name.empty()) return std::nullopt;
  if (summoner.tag_line.empty()) return summoner.game_name;
  return summoner.game_name + "#" + summoner.tag_line;
}

void start_name_lookups(Core& core, const State& state) {
  if (!core.client) return;
  for (const std::uint64_t id : collect_unnamed_summoners(state)) {
    if (!core.pending_names.insert(id).second) continue;
    logger()->debug(log::with_fields("looking up summoner name", {{"id", std::to_string(id)}}));
    asio::co_spawn(core.tasks, lookup_summoner_name(*core.client, core.names_tx, id), asio::detached);
  }
}

asio::awaitable<void> lookup_summoner_name(lcu::LcuClient client, NamesSender names_tx, std::uint64_t id) {
  auto answer = co_await client.get_json<RawSummoner>("/lol-summoner/v1/summoners/" + std::to_string(id));
  std::optional<std::string> name;
  if (!answer) {
    logger()->debug("summoner {}: {}", id, answer.error().to_string());
  } else if (answer->has_value()) {
    name = summoner_display_name(**answer);
  }
  logger()->debug(log::with_fields("summoner name lookup finished",
                                   {{"id", std::to_string(id)}, {"found", name ? "true" : "false"}}));
  // A core that has ended takes no more names.
  names_tx.send(SummonerName{id, std::move(name)});
}

void on_summoner_name(Core& core, SummonerName result) {
  auto& [id, name] = result;
  if (!name) return;
  core.side.names.insert_or_assign(id, std::move(*name));
  rebuild_and_publish(core);
}

}  // namespace tarn::core
