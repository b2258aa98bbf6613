// AssetCache: the asset subsystem's shared handle, the disk cache and the
// published asset state (catalog, image index, League client, skin maps),
// and the attach that follows the connected League client's game version and
// locale. The state's lock is held only to copy values in or out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "assets/asset_ref.hpp"
#include "assets/cache.hpp"
#include "assets/catalog.hpp"
#include "assets/error.hpp"
#include "assets/game_data.hpp"
#include "assets/skin_paths.hpp"
#include "common/guarded.hpp"
#include "common/result.hpp"
#include "common/runtime.hpp"
#include "lcu/client.hpp"

namespace tarn::assets {

struct AssetState {
  std::optional<std::string> version;  // of the catalog in use
  std::shared_ptr<const Index> index = new_empty_index();
  std::unordered_map<std::int32_t, SharedSkinPaths> skins;  // by champion; emptied when `version` changes
  std::optional<lcu::LcuClient> client;                     // while attached to a connected client
  std::shared_ptr<const Catalog> catalog;
  // The catalog as devices get it (compact JSON), written once when it is published.
  std::shared_ptr<const std::string> catalog_json;
};

// One image ready to serve; the type comes from the bytes alone.
struct ImageData {
  std::shared_ptr<const std::string> bytes;
  std::string_view content_type;  // "image/png", "image/jpeg", "image/webp" or "application/octet-stream"
};

using AssetResult = Result<void, AssetError>;
using ImageResult = Result<std::optional<ImageData>, AssetError>;

// Cheap to copy; copies share the disk cache and the state.
class AssetCache {
 public:
  explicit AssetCache(DiskCache disk);

  const DiskCache& disk() const { return *disk_; }
  Guarded<AssetState>& state() const { return *state_; }

  // The image from disk, else (only for the attached version, while a client
  // is attached) fetched from the League client's game data, written, then
  // served. Nothing when there is no such image.
  boost::asio::awaitable<ImageResult> image(std::string version, AssetRef asset) const;

 private:
  std::shared_ptr<const DiskCache> disk_;
  std::shared_ptr<Guarded<AssetState>> state_;
};

// Serves the newest catalog on disk until a client connects. Never fails.
boost::asio::awaitable<AssetCache> open_asset_cache(std::filesystem::path root, BlockingExecutor blocking);

std::shared_ptr<const Catalog> current_catalog(const AssetCache& cache);
std::shared_ptr<const std::string> current_catalog_json(const AssetCache& cache);

// The four game-data lists; a 404 gives an empty list.
struct GameData {
  std::vector<RawChampionSummary> champions;
  std::vector<RawSpell> spells;
  std::vector<RawPerk> perks;
  std::vector<RawPerkStyle> styles;
};

// The four GETs at once; the first failure ends the fetch.
boost::asio::awaitable<lcu::LcuResult<GameData>> fetch_game_data(lcu::LcuClient client);

// The catalog of the version and locale from disk, or built from the client's
// game data and written; then published with the client in one step, and old
// version directories pruned. Nothing is published on failure.
boost::asio::awaitable<AssetResult> attach_assets(AssetCache cache, lcu::LcuClient client, std::string version,
                                                  std::optional<std::string> locale);

// Forgets the client; the catalog stays served.
void detach_client(const AssetCache& cache);

// What the League client calls the asset's image; none when it has none.
boost::asio::awaitable<Result<std::optional<std::string>, AssetError>> lcu_image_path(const AssetCache& cache,
                                                                                      std::string version,
                                                                                      AssetRef asset,
                                                                                      const Index& index,
                                                                                      const lcu::LcuClient& client);

// "/lol-game-data/assets/v1/profile-icons/{id}.jpg"
std::string profile_icon_path(std::int32_t id);

// Whether a path may be fetched: under "/lol-game-data/assets/" and without "..".
bool is_game_data_path(std::string_view path);

// The bytes, shared, with the type their first bytes show.
ImageData sniff_image(std::string bytes);

}  // namespace tarn::assets
