// League images for devices: from disk when cached, otherwise fetched once
// from the attached League client's game-data assets and written.
#include <array>
#include <variant>

#include <fmt/format.h>

#include "assets/asset_cache.hpp"

namespace tarn::assets {
namespace {

namespace asio = boost::asio;

constexpr std::string_view kGameDataPrefix = "/lol-game-data/assets/";

// What a fetch needs from the state, copied out under the read lock.
struct Attached {
  lcu::LcuClient client;
  std::shared_ptr<const Index> index;
};

// Only the attached version can be fetched, and only while a client is
// attached; the versions must match byte for byte.
std::optional<Attached> attached_for(const AssetCache& cache, const std::string& version) {
  return cache.state().read([&](const AssetState& state) -> std::optional<Attached> {
    if (!state.version || !state.client || *state.version != version) return std::nullopt;
    return Attached{*state.client, state.index};
  });
}

template <class Key>
std::optional<std::string> indexed(const std::unordered_map<Key, std::string>& map, Key id) {
  const auto found = map.find(id);
  if (found == map.end()) return std::nullopt;
  return found->second;
}

std::string_view skin_image_path(const SkinPaths& paths, SkinImage image) {
  switch (image) {
    case SkinImage::Splash: return paths.splash;
    case SkinImage::Loading: return paths.loading;
    case SkinImage::Tile: return paths.tile;
  }
  return {};
}

bool starts_with_bytes(std::string_view bytes, std::string_view prefix, std::size_t offset = 0) {
  return bytes.size() >= offset + prefix.size() && bytes.substr(offset, prefix.size()) == prefix;
}

}  // namespace

std::string profile_icon_path(std::int32_t id) {
  return fmt::format("/lol-game-data/assets/v1/profile-icons/{}.jpg", id);
}

bool is_game_data_path(std::string_view path) {
  return path.starts_with(kGameDataPrefix) && path.find("..") == std::string_view::npos;
}

ImageData sniff_image(std::string bytes) {
  std::string_view content_type = "application/octet-stream";
  if (starts_with_bytes(bytes, "\x89PNG")) {
    content_type = "image/png";
  } else if (starts_with_bytes(bytes, "\xFF\xD8\xFF")) {
    content_type = "image/jpeg";
  } else if (starts_with_bytes(bytes, "RIFF") && starts_with_bytes(bytes, "WEBP", 8)) {
    content_type = "image/webp";
  }
  return ImageData{std::make_shared<const std::string>(std::move(bytes)), content_type};
}

asio::awaitable<Result<std::optional<std::string>, AssetError>> lcu_image_path(const AssetCache& cache,
                                                                               std::string version,
                                                                               AssetRef asset, const Index& index,
                                                                               const lcu::LcuClient& client) {
  using Path = std::optional<std::string>;
  if (const auto* icon = std::get_if<AssetRef::ChampionIcon>(&asset.target)) {
    co_return indexed(index.champion_icons, icon->id);
  }
  if (const auto* spell = std::get_if<AssetRef::Spell>(&asset.target)) co_return indexed(index.spells, spell->id);
  if (const auto* perk = std::get_if<AssetRef::Perk>(&asset.target)) co_return indexed(index.perks, perk->id);
  if (const auto* profile = std::get_if<AssetRef::ProfileIcon>(&asset.target)) {
    if (profile->id < 0) co_return Path{};
    co_return Path{profile_icon_path(profile->id)};
  }

  // Skins and chromas: the id's champion is the id / 1000, rounded toward zero.
  // Only the catalog's champions are looked up: every other id would cost a
  // request, a skins file and a remembered map, and any peer can name ids.
  const auto* skin = std::get_if<AssetRef::Skin>(&asset.target);
  const std::int32_t id = skin ? skin->id : std::get<AssetRef::Chroma>(asset.target).id;
  if (!index.champion_icons.contains(id / 1000)) co_return Path{};
  auto paths = co_await load_skin_paths(cache, client, std::move(version), id / 1000);
  if (!paths) co_return paths.error();
  const auto entry = (*paths)->find(id);
  if (entry == (*paths)->end()) co_return Path{};
  if (!skin) co_return entry->second.chroma;
  const std::string_view path = skin_image_path(entry->second, skin->image);
  if (path.empty()) co_return Path{};
  co_return Path{std::string(path)};
}

asio::awaitable<ImageResult> AssetCache::image(std::string version, AssetRef asset) const {
  auto cached = co_await disk().read_image_file(version, asset);
  if (cached) co_return std::optional<ImageData>(sniff_image(std::move(*cached)));

  auto attached = attached_for(*this, version);
  if (!attached) co_return std::optional<ImageData>();

  // Image requests come from the device server's worker threads, whose
  // contexts end before the League client's handle does: their connections
  // must not stay in its shared pool.
  const lcu::LcuClient client = attached->client.with_own_connections();
  auto path = co_await lcu_image_path(*this, version, asset, *attached->index, client);
  if (!path) co_return path.error();
  if (!*path) co_return std::optional<ImageData>();
  if (!is_game_data_path(**path)) co_return AssetError::not_game_data(std::move(**path));

  auto body = co_await client.get_bytes(**path);
  if (!body) co_return AssetError::lcu(std::move(body.error()));
  if (!*body) co_return std::optional<ImageData>();

  // The image is served only once it is on disk, so a later request finds it there.
  auto written = co_await disk().write_image_file(version, asset, **body);
  if (!written) co_return AssetError::cache(std::move(written.error()));
  co_return std::optional<ImageData>(sniff_image(std::move(**body)));
}

}  // namespace tarn::assets
