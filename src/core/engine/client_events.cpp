// The core's reactions to the supervisor's messages: a new connection, a
// League client event, the end of the connection.
#include "core/raw/raw.hpp"
#include "core/engine/core.hpp"
#include "core/view/derive_slices.hpp"

namespace tarn::core {
namespace {

namespace asio = boost::asio;

constexpr std::string_view kRegionLocalePath = "/riotclient/region-locale";
constexpr std::string_view kGameVersionPath = "/lol-patch/v1/game-version";
constexpr std::string_view kOwnedChampionsPath = "/lol-champions/v1/owned-champions-minimal";

asio::awaitable<std::optional<RegionLocale>> fetch_region_locale(const lcu::LcuClient& client) {
  auto answer = co_await client.get_json<RegionLocale>(std::string(kRegionLocalePath));
  if (!answer) co_return std::nullopt;
  co_return std::move(*answer);
}

asio::awaitable<std::optional<std::string>> fetch_game_version(const lcu::LcuClient& client) {
  auto answer = co_await client.get(std::string(kGameVersionPath));
  if (!answer || !answer->has_value() || !(*answer)->is_string()) co_return std::nullopt;
  co_return game_version_from((*answer)->get<std::string>());
}

// Each field from the client's own answer when it has one, else from what
// discovery found.
ConnectionInfo connection_info(const std::optional<RegionLocale>& answer, const lcu::Credentials& credentials,
                               std::optional<std::string> game_version) {
  ConnectionInfo info;
  info.locale = answer && answer->locale ? answer->locale : credentials.locale;
  info.region = answer && answer->region ? answer->region : credentials.region;
  info.game_version = std::move(game_version);
  return info;
}

}  // namespace

std::string game_version_from(const std::string& text) { return text.substr(0, text.find('+')); }

asio::awaitable<void> on_connected(Core& core, lcu::LcuClient client, lcu::Credentials credentials) {
  // Nothing of the previous connection's store survives.
  core.raw = co_await RawStore::snapshot(client);
  // One after the other, as the client expects nothing else of us here.
  const auto region_locale = co_await fetch_region_locale(client);
  auto game_version = co_await fetch_game_version(client);
  core.side.connection = connection_info(region_locale, credentials, std::move(game_version));

  // Wakes every follower, even when the same client is announced again.
  core.client_tx.send(std::make_shared<const ClientSlot>(client));
  core.client = std::move(client);

  core.carousel_champion.reset();
  core.chat_dirty = true;
  core.champions_dirty = true;
  co_await refresh_skin_carousel(core);
  co_await refresh_available_bots(core);
  rebuild_and_publish(core);
}

asio::awaitable<void> on_client_event(Core& core, lcu::Payload payload) {
  if (payload.uri.starts_with(kChatPrefix)) {
    core.chat_dirty = true;
    co_return;
  }
  if (!core.raw.apply(payload)) co_return;
  if (payload.uri == paths::kLobby) {
    co_await on_lobby_changed(core);
  } else if (payload.uri == kOwnedChampionsPath) {
    core.champions_dirty = true;
  } else if (payload.uri == paths::kChampSelect) {
    // Read once for both: the carousel fetch does not touch the session.
    const auto session = core.raw.get<RawChampSelect>(paths::kChampSelect);
    co_await refresh_skin_carousel(core, session);
    rebuild_and_publish(core, session);
    co_return;
  }
  rebuild_and_publish(core);
}

void on_disconnected(Core& core) {
  core.client_tx.send(std::make_shared<const ClientSlot>());
  core.client.reset();
  core.raw = RawStore();
  core.side.connection.reset();
  core.side.game_time.reset();
  core.carousel_champion.reset();
  core.side.names.clear();
  core.pending_names.clear();
  core.side.chat = ChatData{};
  core.chat_dirty = false;
  core.side.playable.clear();
  core.champions_key.reset();
  core.champions_dirty = false;
  rebuild_and_publish(core);
}

}  // namespace tarn::core
