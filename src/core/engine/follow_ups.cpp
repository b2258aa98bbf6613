// What the core fetches itself when the lobby or champion select changes:
// the custom game's available bots and the local champion's skin carousel,
// and the flags that send the chat and the playable champions to be fetched.
#include "common/log.hpp"
#include "core/engine/core.hpp"
#include "core/raw/raw.hpp"
#include "core/raw/tracked_paths.hpp"
#include "core/view/derive_slices.hpp"

namespace tarn::core {
namespace {

namespace asio = boost::asio;

log::Logger logger() { return log::get("tarn_core"); }

// The champion of the local player's cell, when one is chosen.
std::optional<std::int32_t> local_champion(const std::optional<RawChampSelect>& session) {
  if (!session) return std::nullopt;
  for (const auto& player : session->my_team) {
    if (player.cell_id != session->local_player_cell_id) continue;
    if (player.champion_id == 0) return std::nullopt;
    return player.champion_id;
  }
  return std::nullopt;
}

}  // namespace

std::optional<ChampionsKey> lobby_champions_key(const RawStore& raw) {
  const auto lobby = raw.get<RawLobby>(paths::kLobby);
  if (!lobby || lobby->local_member.summoner_id == 0 || lobby->game_config.queue_id == 0) return std::nullopt;
  return ChampionsKey{lobby->local_member.summoner_id, lobby->game_config.queue_id};
}

asio::awaitable<void> on_lobby_changed(Core& core) {
  core.chat_dirty = true;
  if (lobby_champions_key(core.raw) != core.champions_key) core.champions_dirty = true;
  co_await refresh_available_bots(core);
}

asio::awaitable<void> refresh_available_bots(Core& core) {
  const auto lobby = core.raw.get<RawLobby>(paths::kLobby);
  if (!lobby || !lobby->game_config.is_custom) {
    core.raw.set(kAvailableBotsPath, std::nullopt);
    co_return;
  }
  // Fetched once per custom lobby, not refreshed while stored.
  if (core.raw.contains(kAvailableBotsPath) || !core.client) co_return;
  const lcu::LcuClient client = *core.client;
  auto answer = co_await client.get(std::string(kAvailableBotsPath));
  if (!answer) {
    logger()->warn("available bots: {}", answer.error().to_string());
    co_return;
  }
  core.raw.set(kAvailableBotsPath, std::move(*answer));
}

asio::awaitable<void> refresh_skin_carousel(Core& core) {
  const auto session = core.raw.get<RawChampSelect>(paths::kChampSelect);
  co_await refresh_skin_carousel(core, session);
}

asio::awaitable<void> refresh_skin_carousel(Core& core, const std::optional<RawChampSelect>& session) {
  const auto champion = local_champion(session);
  if (champion == core.carousel_champion) co_return;
  core.carousel_champion = champion;
  if (!champion || !core.client) {
    core.raw.set(paths::kSkinCarousel, std::nullopt);
    co_return;
  }
  const lcu::LcuClient client = *core.client;
  auto answer = co_await client.get(std::string(paths::kSkinCarousel));
  if (!answer) {
    logger()->warn("skin carousel: {}", answer.error().to_string());
    core.raw.set(paths::kSkinCarousel, std::nullopt);
    co_return;
  }
  // A 404 (none) removes it as well.
  core.raw.set(paths::kSkinCarousel, std::move(*answer));
}

}  // namespace tarn::core
